// The simulated PC's own hardware, where it is more than a port that reads
// back: port 0x61's input bits and the timer interrupt.
#include "platform/sim/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/virtual_clock.h"

namespace {

using sim::Machine;
using sim::MachineConfig;
using sim::Nanos;

// The timer's tick is worked out from virtual time where it is needed, and
// the time of a tick where an interrupt is planned: both must be exact, or
// an interrupt comes an access early or late.
TEST(VirtualClock, TickAndTimeOfTickAreExactInverses) {
    using Wide = unsigned __int128;
    auto reference_ticks = [](Nanos ns) {
        return host::Ticks(Wide(ns) * host::pit_hz / sim::ns_per_second);
    };
    const std::vector<Nanos> times = {0,
                                      1,
                                      837,
                                      838,
                                      839,
                                      999'999'999,
                                      1'000'000'000,
                                      1'000'000'001,
                                      54'925'000,
                                      3'600'000'000'000ull,
                                      53'274'424'124'882'150ull};
    for (Nanos ns : times) EXPECT_EQ(sim::ticks_at(ns), reference_ticks(ns)) << ns;
    const std::vector<host::Ticks> ticks = {
        1, 2, 65536, 1193181, 1193182, 1193183, 63'566'083'926'175ull, 1ull << 40};
    for (host::Ticks t : ticks) {
        const Nanos at = sim::time_of_tick(t);
        EXPECT_GE(sim::ticks_at(at), t) << t;
        EXPECT_LT(sim::ticks_at(at - 1), t) << t;
    }
    EXPECT_EQ(sim::time_of_tick(0), 0u);
    EXPECT_EQ(sim::time_of_tick(UINT64_MAX), sim::never);
}

// Time the program does not run (interrupt handlers, stalls, advance) is
// no port access; every access is one, whatever else happens.
TEST(Machine, CountsAccessesApartFromTimeTakenOffTheProgram) {
    MachineConfig c;
    c.io_ns = 700;
    c.irq_ns = 20'000;
    c.stalls = {{5'000'000, 300'000}};
    Machine m(c);
    for (int i = 0; i < 10'000; ++i) m.in(i % 2 ? 0x42 : 0x37A);
    m.advance(1'000'000);
    for (int i = 0; i < 190'000; ++i) m.in(0x37A);
    m.out(0x378, 0x55);
    EXPECT_EQ(m.port_accesses(), 200'001u);
    // Two interrupts (54.9 ms apart) and the stall came on top of the accesses.
    EXPECT_EQ(m.now(), 200'001u * 700 + 1'000'000 + 300'000 + 2 * 20'000);
}

// Logging takes every read off the inline paths: the values and times read
// must be the same whether the accesses are logged or not.
TEST(Machine, LoggedReadsEqualUnloggedOnes) {
    auto run = [](bool logged) {
        MachineConfig c;
        c.irq_ns = 3'000;
        Machine m(c);
        std::vector<sim::PortAccess> log;
        if (logged) m.log_accesses(&log);
        std::vector<std::uint64_t> seen;
        m.out(0x43, 0x92);  // channel 2: one-shot, high byte
        m.out(0x42, 0x20);
        m.out(0x61, 0x01);
        for (int i = 0; i < 70'000; ++i) {
            const std::uint16_t port = i % 5 == 0 ? 0x40 : i % 3 ? 0x42 : 0x37A;
            seen.push_back(m.in(port) | m.now() << 8);
            if (i == 1000) m.out(0x37A, 0x02);  // pull a line
        }
        if (logged) {
            EXPECT_EQ(log.size(), 70'004u);
        }
        return seen;
    };
    EXPECT_EQ(run(false), run(true));
}

// Port 0x61: bit 4 toggles with the memory refresh, bit 5 is timer channel
// 2's output; writes do not set either.
TEST(Port61, RefreshToggleAndTimerTwoOutputAreInputs) {
    Machine m(MachineConfig{});
    m.out(0x61, 0x30);  // bits 4 and 5 written: no effect
    EXPECT_EQ(m.system_control(), 0x00);
    // Channel 2, mode 0, count 100, gate on: OUT low until the count runs out.
    m.out(0x43, 0xB0);
    m.out(0x42, 100);
    m.out(0x42, 0);
    m.out(0x61, 0x01);
    EXPECT_EQ(m.in(0x61) & 0x20, 0);
    m.advance(200'000);  // 238 ticks
    EXPECT_EQ(m.in(0x61) & 0x20, 0x20);
    // The refresh bit changes every ~15 us: within 16 reads at 1 us each it
    // takes both values.
    int seen[2] = {0, 0};
    for (int i = 0; i < 16; ++i) ++seen[(m.in(0x61) >> 4) & 1];
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_EQ(m.in(0x61) & 0x0F, 0x01);  // the rest as written
}

// A handler that outlasts the timer's period: the edge during each handler
// stays pending and its handler follows at once, so the program waits for
// many of them, not for two.
TEST(TimerInterrupt, PendingInterruptIsNeverDropped) {
    MachineConfig c;
    c.irq_ns = 30'000'000;  // 30 ms a handler
    Machine m(c);
    // Channel 0 at 20 ms a period (mode 3, 23,864 ticks).
    m.out(0x43, 0x36);
    m.out(0x40, 23864 & 0xFF);
    m.out(0x40, 23864 >> 8);
    const Nanos before = m.now();
    m.advance(25'000'000);  // past the first edge
    EXPECT_GT(m.now() - before, 100 * c.irq_ns);
    // A handler shorter than the period costs one handler per edge.
    MachineConfig quick;
    quick.irq_ns = 1'000'000;
    Machine q(quick);
    const Nanos start = q.now();
    for (int i = 0; i < 550; ++i) q.advance(1'000'000);  // ten BIOS periods of 54.9 ms
    EXPECT_NEAR(double(q.now() - start), 550e6 + 10 * 1e6, 1.5e6);
}

}  // namespace
