// The simulated PC's own hardware, where it is more than a port that reads
// back: port 0x61's input bits and the timer interrupt.
#include "platform/sim/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using sim::Machine;
using sim::MachineConfig;
using sim::Nanos;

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

// The access that reaches a stall's time, or a bus event's, sees it: the
// stall is taken before the read, the line change is read.
TEST(Machine, AReadAtAStallOrABusEventSeesIt) {
    MachineConfig c;
    c.io_ns = 1000;
    c.stalls = {{20'000, 7'000}};
    Machine m(c);
    const int drive = m.bus().add_source();
    m.bus().schedule(5'000, [&] { m.bus().pull(drive, sim::Line::clk, true); });
    std::vector<std::uint8_t> control;  // X1541: AUTOFEED (bit 1) reads 1 with CLK low
    for (int i = 0; i < 5; i++) control.push_back(m.in(0x37A) & 0x02);
    EXPECT_EQ(control, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x02}));
    EXPECT_EQ(m.now(), 5'000u);
    for (int i = 0; i < 14; i++) m.in(0x42);
    EXPECT_EQ(m.now(), 19'000u);
    m.in(0x42);  // at 20 us: the stall first
    EXPECT_EQ(m.now(), 27'000u);
    EXPECT_EQ(m.port_accesses(), 20u);
}

// Logging takes every read off the inline paths, so the logged run is the
// reference for them: the same values at the same times and counts, with
// interrupts, stalls and bus events falling on access times and between
// them, at several access costs.
TEST(Machine, InlineReadsEqualLoggedOnesAtBreaksAndBusEvents) {
    auto run = [](Nanos io_ns, bool logged) {
        MachineConfig c;
        c.io_ns = io_ns;
        c.irq_ns = 3 * io_ns;
        c.stalls = {{100 * io_ns, 5 * io_ns}, {2'000 * io_ns + 1, io_ns}, {3'000 * io_ns, 1}};
        Machine m(c);
        std::vector<sim::PortAccess> log;
        if (logged) m.log_accesses(&log);
        // Another device on the bus changes DATA, at times that are an
        // access's time and times that are not.
        const int drive = m.bus().add_source();
        bool pulled = false;
        std::function<void()> toggle = [&] {
            pulled = !pulled;
            m.bus().pull(drive, sim::Line::data, pulled);
            m.bus().schedule(m.bus().now() + (pulled ? 7 * io_ns : 5 * io_ns + 1), toggle);
        };
        m.bus().schedule(10 * io_ns, toggle);
        std::vector<std::uint64_t> seen;
        m.out(0x43, 0xB2);  // channel 2: one-shot, low then high
        m.out(0x42, 0x00);
        m.out(0x42, 0x40);
        m.out(0x61, 0x01);
        for (int i = 0; i < 60'000; ++i) {
            const std::uint16_t port = i % 7 == 0 ? 0x40 : i % 3 ? 0x42 : 0x37A;
            seen.push_back(m.in(port) | m.now() << 8);
            if (i % 1000 == 0) m.out(0x37A, std::uint8_t(0x04 | (i / 1000 & 0x02)));  // CLK
            if (i == 30'000) m.out(0x43, 0x00);  // latch channel 0 mid-read
        }
        seen.push_back(m.port_accesses());
        if (logged) {
            EXPECT_EQ(log.size(), 4u + 60'000 + 60 + 1);
        }
        return seen;
    };
    for (Nanos io_ns : {1, 300, 500, 1000, 2000}) {
        EXPECT_EQ(run(io_ns, false), run(io_ns, true)) << io_ns << " ns an access";
    }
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

// Channel 2 as some emulators run it: a count byte written restarts the
// one-shot at once; a PC's waits for the next gate edge.
TEST(Timer2, RestartsOnEveryWriteWhenSoSet) {
    for (bool restarts : {false, true}) {
        MachineConfig c;
        c.timer2_restarts_on_write = restarts;
        Machine m(c);
        m.out(0x43, 0xA2);  // channel 2, high byte only, mode 1
        m.out(0x42, 0x96);
        m.out(0x61, 0x01);  // gate pulse: the one-shot starts
        m.out(0x61, 0x00);
        m.advance(20'000'000);  // 23,864 ticks of its 38,400
        m.out(0x42, 0x96);
        const std::uint8_t high = m.in(0x42);
        if (restarts) {
            EXPECT_GE(high, 0x95);  // 38,400 again, less a tick or two
        } else {
            EXPECT_EQ(high, (38400 - 23864) >> 8);
        }
    }
}

}  // namespace
