// The simulated PC's own hardware, where it is more than a port that reads
// back: port 0x61's input bits and the timer interrupt.
#include "platform/sim/machine.h"

#include <gtest/gtest.h>

namespace {

using sim::Machine;
using sim::MachineConfig;
using sim::Nanos;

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
