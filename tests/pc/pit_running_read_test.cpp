// Differential check of the running read that busy waits repeat: a read
// without a latch must give the byte a counter-latch command and read give
// at the same tick, in every mode and access, through gate changes and
// count writes that start a new half-period.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/pc/pit8254.h"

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

// What a read of `channel` at `now` must give, by the path that never takes
// the running-read shortcut: on a copy, a latch command and a read. Whatever
// the copy has latched already (a count, a status) the command leaves alone
// and the read returns, as the real read must.
std::uint8_t reference_read(const Pit8254& pit, int channel, Ticks now) {
    Pit8254 copy = pit;
    copy.write(0x43, std::uint8_t(channel << 6), now);
    return copy.read(std::uint16_t(0x40 + channel), now);
}

// The shortcut rests on a flag worked out after every access that changes a
// counter; one left stale gives the formula's count where a latched count,
// a status byte, a BCD count or another mode's count is due. Random accesses
// to channels 0 and 2 (control words of every mode, access and BCD, counts,
// latch and read-back commands, gate edges, OUT and edge queries), with
// reads of either channel between them.
TEST(Pit8254, RunningReadEqualsLatchedReadThroughRandomAccesses) {
    std::mt19937_64 random(2026);
    auto pick = [&](std::uint64_t n) { return std::uint64_t(random() % n); };
    for (int run = 0; run < 200; run++) {
        Pit8254 pit;
        Ticks now = 0;
        for (int step = 0; step < 400; step++) {
            now += pick(4) == 0 ? pick(70000) : pick(40);
            const int channel = pick(2) ? 2 : 0;
            const std::uint16_t port = std::uint16_t(0x40 + channel);
            switch (pick(9)) {
                case 0: {  // control word: any mode, access and BCD
                    const std::uint8_t mode_bits = std::uint8_t(pick(64) & ~0x30);
                    const std::uint8_t access = std::uint8_t(1 + pick(3)) << 4;
                    pit.write(0x43, std::uint8_t(channel << 6 | access | mode_bits), now);
                    break;
                }
                case 1:  // a count byte, often a power of two's
                    pit.write(port, std::uint8_t(pick(2) ? 1 << pick(8) : pick(256)), now);
                    break;
                case 2:  // counter latch
                    pit.write(0x43, std::uint8_t(channel << 6), now);
                    break;
                case 3: {  // read-back of count, status or both, of 0, 2 or both
                    const std::uint8_t channels[] = {0x02, 0x08, 0x0A};
                    pit.write(0x43, std::uint8_t(0xC0 | pick(4) << 4 | channels[pick(3)]), now);
                    break;
                }
                case 4:
                    pit.set_gate(channel, pick(2), now);
                    break;
                case 5:
                    pit.output(channel, now);
                    break;
                case 6:
                    pit.next_rising_edge(channel, now);
                    break;
                default:
                    break;  // only the reads below
            }
            // Some time on, so that a latched count differs from the running
            // one; a channel not read keeps what it latched for a later step.
            now += pick(3);
            for (int ch : {0, 2}) {
                if (pick(3) == 0) continue;
                const std::uint8_t expected = reference_read(pit, ch, now);
                const std::uint8_t got =
                    pick(2) ? pit.read(std::uint16_t(0x40 + ch), now) : pit.read_channel(ch, now);
                ASSERT_EQ(got, expected) << "run " << run << " step " << step << " channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace host
