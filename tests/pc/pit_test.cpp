// 8254 edge cases as scripts of port accesses at given ticks. Every expected
// value is worked out by hand from the data sheet's clocking rules: a count
// written (or a trigger) at tick t is loaded on edge t + 1, which does not
// count, and each later edge counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/pc/pit8254.h"

namespace host {
namespace {

constexpr Ticks never = UINT64_MAX;

struct Step {
    enum Kind { write, read, gate, out, rise } kind;
    Ticks at;
    int where;            // port (write, read) or channel (gate, out, rise)
    std::uint64_t value;  // byte written or expected, gate or OUT level, rising tick
};

Step W(Ticks at, int port, int byte) {
    return {Step::write, at, port, std::uint64_t(byte)};
}
Step R(Ticks at, int port, int byte) {
    return {Step::read, at, port, std::uint64_t(byte)};
}
Step G(Ticks at, int ch, int level) {
    return {Step::gate, at, ch, std::uint64_t(level)};
}
Step O(Ticks at, int ch, int level) {
    return {Step::out, at, ch, std::uint64_t(level)};
}
Step E(Ticks at, int ch, Ticks tick) {
    return {Step::rise, at, ch, tick};
}

struct Script {
    const char* name;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& os, const Script& s) {
    return os << s.name;
}

const Script scripts[] = {
    {"Channel0AsTheBiosLeavesIt",
     {// Mode 3, N = 65,536 loaded at tick 0: two counts per tick, low byte
      // then high byte, OUT high for 32,768 ticks, low for 32,768.
      R(0, 0x40, 0x00), R(0, 0x40, 0x00), R(1, 0x40, 0xFE), R(1, 0x40, 0xFF),
      // The pair straddles a change of the high byte: FF00 then FEFE.
      R(128, 0x40, 0x00), R(129, 0x40, 0xFE), R(32767, 0x40, 0x02), R(32767, 0x40, 0x00),
      R(32768, 0x40, 0x00), R(32768, 0x40, 0x00), R(32769, 0x40, 0xFE), R(32769, 0x40, 0xFF),
      O(0, 0, 1), O(32767, 0, 1), O(32768, 0, 0), O(65535, 0, 0), O(65536, 0, 1),
      E(65536, 0, 131072), O(98304, 0, 0), R(98304, 0x40, 0x00), R(98304, 0x40, 0x00)}},
    {"Channel0RisingEdgesEvery65536Ticks",
     {E(0, 0, 65536), E(65535, 0, 65536), E(65536, 0, 131072), E(200000, 0, 262144)}},
    {"UnknownPortsAndTheControlRegisterReadFF", {R(0, 0x43, 0xFF), R(0, 0x44, 0xFF)}},
    {"Mode1CountZeroIs65536AndWraps",
     {W(0, 0x43, 0xB2),     W(0, 0x42, 0x00),     W(0, 0x42, 0x00),     O(0, 2, 1),
      E(0, 2, never),       G(10, 2, 1),          G(10, 2, 0),          O(10, 2, 1),
      R(11, 0x42, 0x00),    R(11, 0x42, 0x00),    O(11, 2, 0),          E(11, 2, 11 + 65536),
      R(12, 0x42, 0xFF),    R(12, 0x42, 0xFF),    O(65546, 2, 0),       O(65547, 2, 1),
      R(65547, 0x42, 0x00), R(65547, 0x42, 0x00), R(65548, 0x42, 0xFF), R(65548, 0x42, 0xFF),
      E(65548, 2, never),   O(200000, 2, 1)}},
    {"Mode1HighByteWrapsThroughFFToFA",
     {// n = 0x10 (4,096 ticks), gate rises at 20: loaded at 21, 0 at 4117.
      W(5, 0x43, 0xA2), W(5, 0x42, 0x10), G(20, 2, 1), G(21, 2, 0), R(21, 0x42, 0x10),
      R(4116, 0x42, 0x00), R(4117, 0x42, 0x00), O(4116, 2, 0), O(4117, 2, 1), R(4118, 0x42, 0xFF),
      R(5653, 0x42, 0xFA), R(5654, 0x42, 0xF9),
      // It keeps wrapping, 65,536 ticks a turn; OUT stays high.
      R(4117 + 65536, 0x42, 0x00), R(4118 + 65536, 0x42, 0xFF), O(4118 + 65536, 2, 1)}},
    {"LowByteOnlyCountsAndReadsOneByte",
     {G(0, 2, 1), W(0, 0x43, 0x90), O(0, 2, 0), W(0, 0x42, 0x05), E(0, 2, 6), R(1, 0x42, 0x05),
      R(1, 0x42, 0x05), R(3, 0x42, 0x03), O(5, 2, 0), O(6, 2, 1), R(6, 0x42, 0x00),
      R(7, 0x42, 0xFF)}},
    {"HighByteOnlyWriteSetsTheLowByteTo0",
     {G(0, 2, 1), W(0, 0x43, 0xA0), W(0, 0x42, 0x01), R(1, 0x42, 0x01), R(2, 0x42, 0x00),
      E(1, 2, 257), O(256, 2, 0), O(257, 2, 1)}},
    {"LowHighFlipFlopsAlternateAndAControlWordResetsThem",
     {G(0, 2, 1), W(0, 0x43, 0xB0), W(0, 0x42, 0x34), W(0, 0x42, 0x12), R(1, 0x42, 0x34),
      R(2, 0x42, 0x12), R(3, 0x42, 0x32),
      // Both flip-flops are now mid-pair; the control word resets them.
      W(4, 0x42, 0x99), W(4, 0x43, 0xB0), W(4, 0x42, 0x00), W(4, 0x42, 0x10), R(5, 0x42, 0x00),
      R(6, 0x42, 0x0F), O(5, 2, 0), E(5, 2, 5 + 0x1000)}},
    {"Mode0FirstByteOfALowHighWriteStopsCountingAndDropsOut",
     {G(0, 2, 1), W(0, 0x43, 0xB0), W(0, 0x42, 0x03), W(0, 0x42, 0x00), O(3, 2, 0), O(4, 2, 1),
      R(10, 0x42, 0xFA), R(10, 0x42, 0xFF), W(10, 0x42, 0x02), O(10, 2, 0), R(20, 0x42, 0xFA),
      R(20, 0x42, 0xFF), W(20, 0x42, 0x00), R(21, 0x42, 0x02), R(21, 0x42, 0x00), O(22, 2, 0),
      O(23, 2, 1)}},
    {"Mode0GateLowHoldsTheCount",
     {G(0, 2, 1), W(0, 0x43, 0x90), W(0, 0x42, 10), R(4, 0x42, 7), G(4, 2, 0), R(50, 0x42, 7),
      O(50, 2, 0), G(50, 2, 1), E(50, 2, 57), R(51, 0x42, 6), O(56, 2, 0), O(57, 2, 1)}},
    {"Mode0CountWrittenWithGateLowLoadsButWaitsForTheGate",
     {W(0, 0x43, 0x90), W(0, 0x42, 4), R(1, 0x42, 4), R(30, 0x42, 4), O(30, 2, 0), G(30, 2, 1),
      R(31, 0x42, 3), O(33, 2, 0), O(34, 2, 1)}},
    {"LatchHoldsTheCountWhileItRuns",
     {W(1000, 0x43, 0x00), W(2000, 0x43, 0x00),  // the second latch is ignored
      R(5000, 0x40, 0x30), R(6000, 0x40, 0xF8),  // 0xF830, from tick 1000
      R(6000, 0x40, 0x20),
      R(6000, 0x40, 0xD1),  // running again: 0xD120
                            // A one-byte channel releases its latch after one read.
      G(0, 2, 1), W(7000, 0x43, 0x90), W(7000, 0x42, 100), W(7011, 0x43, 0x80), R(7050, 0x42, 90),
      R(7050, 0x42, 51)}},
    {"Mode3EvenCountHalfHighHalfLow",
     {G(0, 2, 1), W(0, 0x43, 0x96), O(0, 2, 1), W(0, 0x42, 10), R(1, 0x42, 10), R(2, 0x42, 8),
      R(5, 0x42, 2), R(6, 0x42, 10), R(10, 0x42, 2), R(11, 0x42, 10), O(1, 2, 1), O(5, 2, 1),
      O(6, 2, 0), O(10, 2, 0), O(11, 2, 1), E(1, 2, 11), E(11, 2, 21)}},
    {"Mode3OddCountLoadsNMinus1AndIsHighOneTickLonger",
     {G(0, 2, 1), W(0, 0x43, 0x96), W(0, 0x42, 5), R(1, 0x42, 4), R(2, 0x42, 2), O(1, 2, 1),
      O(3, 2, 1), O(4, 2, 0), O(5, 2, 0), O(6, 2, 1), R(4, 0x42, 4), R(5, 0x42, 2), R(6, 0x42, 4),
      E(1, 2, 6), E(6, 2, 11)}},
    {"Mode3GateLowForcesOutHighAndARisingGateReloads",
     {G(0, 2, 1), W(0, 0x43, 0x96), W(0, 0x42, 10), O(7, 2, 0), R(7, 0x42, 8), G(7, 2, 0),
      O(7, 2, 1), R(20, 0x42, 8), O(20, 2, 1), E(20, 2, never), G(20, 2, 1), E(20, 2, 31),
      R(21, 0x42, 10), R(22, 0x42, 8), O(25, 2, 1), O(26, 2, 0)}},
    {"Mode3NewCountTakesEffectAtTheEndOfTheHalf",
     {G(0, 2, 1), W(0, 0x43, 0x96), W(0, 0x42, 10), W(3, 0x42, 6), E(3, 2, 9), R(4, 0x42, 4),
      W(4, 0x43, 0xE8), R(4, 0x42, 0xD6),  // status: OUT high, null count
      R(5, 0x42, 2), R(6, 0x42, 6), O(6, 2, 0), O(8, 2, 0), O(9, 2, 1), R(9, 0x42, 6),
      W(9, 0x43, 0xE8), R(9, 0x42, 0x96)}},  // loaded: null count clear
    {"ModeBits6And7AreModes2And3",
     {G(0, 2, 1), W(0, 0x43, 0x9C), W(0, 0x42, 3), R(1, 0x42, 3), R(3, 0x42, 1), O(3, 2, 0),
      R(4, 0x42, 3), O(4, 2, 1), W(10, 0x43, 0x9E), W(10, 0x42, 4), O(12, 2, 1), O(13, 2, 0),
      O(14, 2, 0), O(15, 2, 1)}},
    {"Mode1RetriggerRestartsAndAWrittenCountWaitsForATrigger",
     {// A trigger before any count is written does not start the counter.
      W(0, 0x43, 0x92), G(0, 2, 1), G(0, 2, 0), O(1, 2, 1), E(1, 2, never), W(1, 0x42, 100),
      O(1, 2, 1), E(1, 2, never), G(10, 2, 1), G(10, 2, 0), O(11, 2, 0), R(11, 0x42, 100),
      R(50, 0x42, 61), G(50, 2, 1), G(50, 2, 0), R(51, 0x42, 100), O(111, 2, 0), W(60, 0x42, 20),
      E(60, 2, 151), R(61, 0x42, 90), W(100, 0x43, 0xE8),
      R(100, 0x42, 0x52),  // OUT low, null count: 20 not
                           // loaded
      O(150, 2, 0), O(151, 2, 1), G(200, 2, 1), O(200, 2, 1), O(201, 2, 0), R(201, 0x42, 20),
      O(220, 2, 0), O(221, 2, 1)}},
    {"Mode2RateGenerator",
     {G(0, 2, 1), W(0, 0x43, 0x94), W(0, 0x42, 4), R(1, 0x42, 4), R(2, 0x42, 3), R(3, 0x42, 2),
      O(3, 2, 1), R(4, 0x42, 1), O(4, 2, 0), R(5, 0x42, 4), O(5, 2, 1), E(1, 2, 5), E(5, 2, 9),
      // A new count leaves the running period alone.
      W(6, 0x42, 6), R(7, 0x42, 2), R(8, 0x42, 1), O(8, 2, 0), R(9, 0x42, 6), O(9, 2, 1),
      E(9, 2, 15), O(13, 2, 1), O(14, 2, 0), R(14, 0x42, 1),
      // Gate low during the pulse ends it; a rising gate reloads.
      G(14, 2, 0), O(14, 2, 1), E(14, 2, never), G(20, 2, 1), E(20, 2, 27), R(21, 0x42, 6),
      O(25, 2, 1), O(26, 2, 0), O(27, 2, 1)}},
    {"Mode4SoftwareStrobe",
     {G(0, 2, 1), W(0, 0x43, 0x98), W(0, 0x42, 3), E(0, 2, 5), O(3, 2, 1), O(4, 2, 0), O(5, 2, 1),
      R(5, 0x42, 0xFF), E(5, 2, never), W(10, 0x42, 2), E(10, 2, 14), O(12, 2, 1), O(13, 2, 0),
      O(14, 2, 1)}},
    {"Mode5HardwareStrobe",
     {W(0, 0x43, 0x9A), W(0, 0x42, 3), E(0, 2, never), G(10, 2, 1), E(10, 2, 15), O(13, 2, 1),
      O(14, 2, 0), O(15, 2, 1), G(20, 2, 0), G(20, 2, 1), E(20, 2, 25), O(24, 2, 0)}},
    {"ReadBackLatchesCountAndStatus",
     {// Channel 0: status first, then the count of tick 100 (0xFF38).
      W(100, 0x43, 0xC2), R(200, 0x40, 0xB6), R(300, 0x40, 0x38), R(400, 0x40, 0xFF),
      R(500, 0x40, 0x18), R(500, 0x40, 0xFC),
      // Channel 2 in mode 1: count written, not triggered.
      W(500, 0x43, 0xA2), W(500, 0x42, 0x10), W(500, 0x43, 0xE8), R(500, 0x42, 0xE2), G(1000, 2, 1),
      G(1000, 2, 0),
      // One command latches the counts of channels 0 and 2.
      W(2000, 0x43, 0xDA), R(3000, 0x42, 0x0C), R(3000, 0x40, 0x60), R(3000, 0x40, 0xF0),
      // Status only: OUT low, count loaded.
      W(3000, 0x43, 0xE8), R(3000, 0x42, 0x22), R(3000, 0x42, 0x08),
      // Channel 0 in its low half: OUT low in the status byte.
      W(40000, 0x43, 0xE2), R(40000, 0x40, 0x36)}},
    {"BcdCountsInDecimal",
     {G(0, 2, 1), W(0, 0x43, 0xB1), W(0, 0x42, 0x00), W(0, 0x42, 0x00),  // 0 means 10,000
      R(1, 0x42, 0x00), R(1, 0x42, 0x00), R(2, 0x42, 0x99), R(2, 0x42, 0x99), O(10000, 2, 0),
      O(10001, 2, 1), R(10002, 0x42, 0x99), R(10002, 0x42, 0x99), W(20000, 0x43, 0x91),
      W(20000, 0x42, 0x12), R(20001, 0x42, 0x12), R(20003, 0x42, 0x10), R(20004, 0x42, 0x09),
      O(20012, 2, 0), O(20013, 2, 1)}},
};

class PitScript : public testing::TestWithParam<Script> {};

TEST_P(PitScript, MatchesTheDataSheet) {
    Pit8254 pit;
    const std::vector<Step>& steps = GetParam().steps;
    // Steps are listed by topic; the timer sees them in tick order.
    std::vector<Step> ordered(steps);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    for (const Step& s : ordered) {
        SCOPED_TRACE(testing::Message()
                     << "tick " << s.at << " kind " << s.kind << " at 0x" << std::hex << s.where);
        switch (s.kind) {
            case Step::write:
                pit.write(std::uint16_t(s.where), std::uint8_t(s.value), s.at);
                break;
            case Step::read:
                EXPECT_EQ(pit.read(std::uint16_t(s.where), s.at), s.value);
                break;
            case Step::gate:
                pit.set_gate(s.where, s.value != 0, s.at);
                EXPECT_EQ(pit.gate(s.where), s.value != 0);
                break;
            case Step::out:
                EXPECT_EQ(pit.output(s.where, s.at), s.value != 0);
                break;
            case Step::rise:
                EXPECT_EQ(pit.next_rising_edge(s.where, s.at), s.value);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, PitScript, testing::ValuesIn(scripts),
                         [](const testing::TestParamInfo<Script>& info) {
                             return info.param.name;
                         });

TEST(Pit8254, GatesStartHighExceptChannel2) {
    Pit8254 pit;
    EXPECT_TRUE(pit.gate(0));
    EXPECT_TRUE(pit.gate(1));
    EXPECT_FALSE(pit.gate(2));
}

// The driver's delays: control word, count byte n, gate pulse at tick g, then
// one read per tick until the byte is 0xFA or above. With n >= 1 the count
// is loaded on g + 1 and reaches 0 n·256 (or n) edges later, so 0xFFFF, the
// first byte >= 0xFA, is read at g + count + 2. A count of 0 is 65,536:
// 0xFFFF comes on the first counting edge. A byte of 0xFA or more is read
// at once on the loading edge.
struct Delay {
    std::uint8_t control;
    std::uint8_t n;
    Ticks ticks_after_gate;
};

TEST(Pit8254, DelayEndsOnTheExpectedTick) {
    const Delay delays[] = {
        {0xA2, 1, 256 + 2},       {0xA2, 16, 4096 + 2}, {0xA2, 198, 198 * 256 + 2},
        {0xA2, 0xF9, 0xF900 + 2}, {0xA2, 0, 2},         {0xA2, 0xFA, 1},
        {0x92, 10, 12},           {0x92, 200, 202},     {0x92, 0, 2},
        {0x92, 0xFA, 1},
    };
    for (const Delay& d : delays) {
        SCOPED_TRACE(testing::Message()
                     << "control 0x" << std::hex << int(d.control) << " n 0x" << int(d.n));
        Pit8254 pit;
        pit.write(0x43, d.control, 0);
        pit.write(0x42, d.n, 0);
        const Ticks g = 7;
        pit.set_gate(2, true, g);
        pit.set_gate(2, false, g);
        Ticks t = g + 1;
        while (t < g + 70000 && pit.read(0x42, t) < 0xFA) t++;
        EXPECT_EQ(t - g, d.ticks_after_gate);
    }
}

}  // namespace
}  // namespace host
