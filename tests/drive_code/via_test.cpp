// The 6522 as the board has it: ports with their direction registers, the
// timers counted from the cycle they were loaded, the interrupt flags and
// their enables, CA1's edge and port A's latch.
#include <gtest/gtest.h>

#include "drive/board/via6522.h"

namespace {

using sim::board::Via6522;
namespace reg = sim::board::via_reg;
namespace irq = sim::board::via_irq;

// Timer 1 loaded with N at cycle w: N at w+1 ... 0 at w+1+N, $FFFF (and the
// flag) at w+2+N; free-running it reloads N the cycle after, one-shot it
// counts on through $FFFF.
TEST(Via, TimerOneCountsAsTheDataSheetDraws) {
    struct Case {
        bool free_running;
        std::uint64_t at;  // cycles after the write
        std::uint16_t count;
        bool flag;
    };
    const Case cases[] = {
        {false, 1, 10, false},     {false, 11, 0, false},    {false, 12, 0xFFFF, true},
        {false, 13, 0xFFFE, true}, {true, 12, 0xFFFF, true}, {true, 13, 10, true},
        {true, 23, 0, true},       {true, 24, 0xFFFF, true}, {true, 25 + 12 * 5, 10, true},
    };
    for (const Case& c : cases) {
        Via6522 via;
        const std::uint64_t w = 100;
        via.write(reg::acr, c.free_running ? 0x40 : 0x00, w - 1);
        via.write(reg::t1c_l, 10, w - 1);
        via.write(reg::t1c_h, 0, w);
        EXPECT_EQ(via.t1_counter(w + c.at), c.count) << c.free_running << " +" << c.at;
        EXPECT_EQ((via.flags(w + c.at) & irq::t1) != 0, c.flag) << c.free_running << " +" << c.at;
    }
}

TEST(Via, ReadingTheLowCounterClearsTheFlagAndFreeRunningSetsItAgain) {
    Via6522 via;
    via.write(reg::acr, 0x40, 0);
    via.write(reg::t1c_l, 98, 0);
    via.write(reg::t1c_h, 0, 1);  // period 100 cycles, flags at 101, 201, ...
    EXPECT_TRUE(via.flags(101) & irq::t1);
    via.read(reg::t1c_l, 150, 0);
    EXPECT_FALSE(via.flags(200) & irq::t1);
    EXPECT_TRUE(via.flags(201) & irq::t1);
    // One-shot: no second flag after the read.
    Via6522 once;
    once.write(reg::t1c_l, 98, 0);
    once.write(reg::t1c_h, 0, 1);
    once.read(reg::t1c_l, 150, 0);
    EXPECT_FALSE(once.flags(1'000) & irq::t1);
}

TEST(Via, TimerTwoIsAOneShot) {
    Via6522 via;
    via.write(reg::t2c_l, 0x34, 10);
    via.write(reg::t2c_h, 0x02, 11);
    EXPECT_EQ(via.t2_counter(12), 0x0234);
    EXPECT_FALSE(via.flags(12 + 0x234) & irq::t2);
    EXPECT_TRUE(via.flags(13 + 0x234) & irq::t2);
    via.read(reg::t2c_l, 14 + 0x234, 0);
    EXPECT_FALSE(via.flags(100'000) & irq::t2);
}

// The IRQ output: a flag set whose enable bit is set. IER: bit 7 says set
// or clear; it reads back with bit 7 set. IFR: writing 1 clears.
TEST(Via, InterruptOutputIsAnEnabledFlag) {
    Via6522 via;
    via.ca1_pulse(5, 0);
    EXPECT_FALSE(via.irq(6));
    via.write(reg::ier, 0x82, 6);
    EXPECT_TRUE(via.irq(7));
    EXPECT_EQ(via.read(reg::ier, 7, 0), 0x82);
    EXPECT_EQ(via.read(reg::ifr, 7, 0), 0x82);
    via.write(reg::ier, 0x02, 8);
    EXPECT_FALSE(via.irq(9));
    EXPECT_EQ(via.read(reg::ifr, 9, 0), 0x02);
    via.write(reg::ifr, 0x02, 10);
    EXPECT_EQ(via.read(reg::ifr, 11, 0), 0x00);
}

// CA1's active edge (PCR bit 0) sets the flag and, with ACR bit 0, latches
// port A; reading or writing port A clears the flag, the no-handshake
// register ($F) does not.
TEST(Via, Ca1EdgeLatchesPortA) {
    Via6522 via;
    via.write(reg::acr, 0x01, 0);
    via.write(reg::pcr, 0x01, 0);  // rising edge
    via.set_ca1(false, 1, 0x11);
    via.set_ca1(true, 2, 0x22);   // active: latched
    via.set_ca1(false, 3, 0x33);  // not active
    EXPECT_EQ(via.read(reg::ora_nh, 4, 0, 0x44), 0x22);
    EXPECT_TRUE(via.flags(4) & irq::ca1);
    EXPECT_EQ(via.read(reg::ora, 5, 0, 0x44), 0x22);
    EXPECT_FALSE(via.flags(5) & irq::ca1);
}

// Port B: output bits from ORB, input bits from the pins; an input bit
// drives its pin as a floating output (high, through the pull-ups).
TEST(Via, PortBMixesOutputsAndPins) {
    Via6522 via;
    EXPECT_EQ(via.port_b_out(), 0xFF);  // in RESET every pin floats high
    via.write(reg::ddrb, 0x1A, 0);
    via.write(reg::orb, 0x0A, 0);
    EXPECT_EQ(via.read(reg::orb, 1, 0x85), 0x8F);
    EXPECT_EQ(via.port_b_out(), 0xEF);
}

}  // namespace
