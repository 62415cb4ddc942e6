// Differential check of the running read that busy waits repeat: a read
// without a latch must give the byte a counter-latch command and read give
// at the same tick, in every mode and access, through gate changes and
// count writes that start a new half-period.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/pit8254.h"

namespace host {
namespace {

// Channel 2 programmed by `control`, count `count` written at tick 0, gate
// high at tick 1; at `rewrite` (if not 0) a second count `count2` is written.
struct Programming {
    const char* name;
    std::uint8_t control;
    std::uint32_t count, count2;
    Ticks rewrite, gate_low, gate_high;  // 0: not done
};

void write_count(Pit8254& pit, std::uint8_t control, std::uint32_t n, Ticks at) {
    const int access = control >> 4 & 3;
    if (access != 2) pit.write(0x42, std::uint8_t(n), at);
    if (access != 1) pit.write(0x42, std::uint8_t(n >> 8), at);
}

TEST(Pit8254, RunningReadEqualsLatchedRead) {
    const Programming runs[] = {
        {"one-shot high byte", 0x92, 0x9600, 0, 0, 0, 0},
        {"one-shot low byte", 0xA2, 0x40, 0, 0, 0, 0},
        {"mode 0 low/high", 0xB0, 5000, 3000, 9000, 2000, 2600},
        {"square 65536 low/high", 0xB6, 0, 0, 0, 0, 0},
        {"square 4096, new count mid-half", 0xB6, 4096, 1024, 5000, 0, 0},
        {"square 256 high byte, gate off and on", 0xA6, 256 << 8, 0, 0, 700, 1300},
        {"square odd 1001", 0xB6, 1001, 0, 0, 0, 0},
        {"square BCD 1000", 0xB7, 0x1000, 0, 0, 0, 0},
        {"rate 3000", 0xB4, 3000, 0, 0, 0, 0},
    };
    for (const Programming& r : runs) {
        SCOPED_TRACE(r.name);
        Pit8254 running, latched;
        for (Pit8254* pit : {&running, &latched}) {
            pit->write(0x43, r.control, 0);
            write_count(*pit, r.control, r.count, 0);
            pit->set_gate(2, true, 1);
        }
        const int reads_per_tick = (r.control >> 4 & 3) == 3 ? 2 : 1;
        for (Ticks t = 2; t < 20000; t += 7) {
            for (Pit8254* pit : {&running, &latched}) {
                if (r.rewrite && t - 7 < r.rewrite && t >= r.rewrite)
                    write_count(*pit, r.control, r.count2, t);
                if (r.gate_low && t - 7 < r.gate_low && t >= r.gate_low) pit->set_gate(2, false, t);
                if (r.gate_high && t - 7 < r.gate_high && t >= r.gate_high)
                    pit->set_gate(2, true, t);
            }
            latched.write(0x43, 0x80, t);  // latch channel 2
            for (int i = 0; i < reads_per_tick; i++) {
                ASSERT_EQ(running.read(0x42, t), latched.read(0x42, t)) << "tick " << t;
            }
        }
    }
}

}  // namespace
}  // namespace host
