// VIA1's port B on the serial bus as the board wires it: outputs that pull
// the lines, inputs that read 1 for a low line, the ATN-acknowledge gate,
// and the ATN interrupt with the firmware's reaction ($7C, 80 us).
#include <gtest/gtest.h>

#include "testkit/asm6502.h"
#include "testkit/board_rig.h"

namespace {

using sim::Line;
using test::Asm;
using test::BoardRig;
constexpr sim::Nanos us = 1000, ms = 1'000'000;
constexpr sim::Nanos start_at = 10 * ms;

// Runs the rig in steps of 0.1 us from `from` until `seen()` holds, at most
// `limit` on: how long after `from` it first held, or 0.
template <class Seen>
sim::Nanos time_until(BoardRig& rig, sim::Nanos from, sim::Nanos limit, Seen seen) {
    for (sim::Nanos t = from; t < from + limit; t += 100) {
        rig.run_until(t);
        if (seen()) return t - from;
    }
    return 0;
}

// Code that copies $1800 to $80 for ever (with interrupts off, so the ATN
// interrupt does not come in).
std::vector<std::uint8_t> port_mirror() {
    Asm a(0x0500);
    a.sei().label("l").lda(0x1800).sta(0x80).jmp("l");
    return a.bytes();
}

TEST(BusPort, OutputsPullTheLinesAndReadBackWithTheLine) {
    struct Case {
        std::uint8_t written;
        bool data_low, clk_low;
        std::uint8_t read_back;  // outputs as written, inputs 1 for a low line
    };
    const Case cases[] = {
        {0x00, false, false, 0x00},
        {0x02, true, false, 0x03},
        {0x08, false, true, 0x0C},
        {0x0A, true, true, 0x0F},
        // ATNA with ATN released: the gate pulls DATA.
        {0x10, true, false, 0x11},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        Asm a(0x0500);
        a.sei().lda_imm(c.written).sta(0x1800).label("l").lda(0x1800).sta(0x80).jmp("l");
        rig.load(0x0500, a.bytes());
        rig.start(0x0500, start_at);
        rig.run_until(start_at + 50 * us);
        EXPECT_EQ(rig.line_low(Line::data), c.data_low) << int(c.written);
        EXPECT_EQ(rig.line_low(Line::clk), c.clk_low) << int(c.written);
        EXPECT_EQ(rig.ram(0x80), c.read_back) << int(c.written);
    }
}

TEST(BusPort, InputsReadOneForALowLine) {
    struct Case {
        std::uint8_t pc_pulls;  // line bits
        std::uint8_t read;
    };
    const Case cases[] = {
        {0, 0x00},
        {sim::line_bit(Line::data), 0x01},
        {sim::line_bit(Line::clk), 0x04},
        // ATN pulled: PB7, and the gate pulls DATA (ATNA is 0).
        {sim::line_bit(Line::atn), 0x81},
        {sim::line_bit(Line::clk) | sim::line_bit(Line::data), 0x05},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        rig.load(0x0500, port_mirror());
        rig.start(0x0500, start_at);
        rig.run_until(start_at + 20 * us);
        rig.pc.set_pulls(c.pc_pulls);
        rig.run_until(start_at + 60 * us);
        EXPECT_EQ(rig.ram(0x80), c.read) << int(c.pc_pulls);
    }
}

TEST(BusPort, TheGatePullsDataWhileAtnAndAtnaDiffer) {
    struct Case {
        bool atna, atn_pulled, data_low;
    };
    const Case cases[] = {
        {false, false, false},
        {false, true, true},
        {true, false, true},
        {true, true, false},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        Asm a(0x0500);
        a.sei().lda_imm(c.atna ? 0x10 : 0x00).sta(0x1800).label("l").jmp("l");
        rig.load(0x0500, a.bytes());
        rig.pc.pull(Line::atn, c.atn_pulled);
        rig.start(0x0500, start_at);
        rig.run_until(start_at + 50 * us);
        EXPECT_EQ(rig.line_low(Line::data), c.data_low) << c.atna << c.atn_pulled;
        // The gate is hardware: it follows ATN at once, whatever the code does.
        rig.pc.pull(Line::atn, !c.atn_pulled);
        rig.run_until(start_at + 50 * us + 10);
        EXPECT_EQ(rig.line_low(Line::data), !c.data_low) << c.atna << c.atn_pulled;
    }
}

// BIT $1800 / BPL, then STX $1800: the PC's edge is answered 7-13 us on
// (as measured, 10-13 us), at whatever moment of the loop it comes.
TEST(BusPort, APollingLoopAnswersAnEdgeWithinItsPass) {
    for (sim::Nanos phase = 0; phase < 7 * us; phase += 500) {
        BoardRig rig;
        Asm a(0x0500);
        a.sei().ldx_imm(0x08).label("l").bit(0x1800).bpl("l").stx(0x1800).label("e").jmp("e");
        rig.load(0x0500, a.bytes());
        rig.start(0x0500, start_at);
        const sim::Nanos edge = start_at + 100 * us + phase;
        rig.run_until(edge);
        rig.pc.pull(Line::atn, true);
        const sim::Nanos answered =
            time_until(rig, edge, 30 * us, [&] { return rig.line_low(Line::clk); });
        EXPECT_GE(answered, 6 * us) << phase;
        EXPECT_LE(answered, 13 * us) << phase;
    }
}

// Code that waits with interrupts on until the ATN flag is set, then pulls
// CLK: the flag comes from the ATN interrupt, 4-6 us after ATN plus its 80 us.
TEST(AtnInterrupt, SetsTheFlagAndTakesEightyMicroseconds) {
    BoardRig rig;
    Asm a(0x0500);
    a.label("l").lda(0x7C).beq("l").lda_imm(0x08).sta(0x1800).label("e").jmp("e");
    rig.load(0x0500, a.bytes());
    rig.start(0x0500, start_at);
    const sim::Nanos edge = start_at + 200 * us;
    rig.run_until(edge);
    rig.pc.pull(Line::atn, true);
    const sim::Nanos seen =
        time_until(rig, edge, 200 * us, [&] { return rig.line_low(Line::clk); });
    // Taken 4-6 us on, 80 us long, then at most one pass of the loop (5
    // cycles) and the store (6).
    EXPECT_GE(seen, 84 * us);
    EXPECT_LE(seen, 98 * us);
    EXPECT_EQ(rig.ram(0x7C), 1);
    // The interrupt read $1801: the flag is clear again.
    EXPECT_FALSE(rig.board.peek(0x180D) & 0x02);
}

// The interrupt itself is taken 4-6 us after the edge (measured with edges
// between the drive's cycles; one more for an edge inside one), in a loop
// that waits for nothing on the bus and whose passes the board skips.
TEST(AtnInterrupt, IsTakenFourToSixMicrosecondsAfterTheEdge) {
    for (sim::Nanos phase = 0; phase < 4 * us; phase += 250) {
        BoardRig rig;
        Asm a(0x0500);
        a.label("l").lda_imm(0).beq("l");
        rig.load(0x0500, a.bytes());
        rig.start(0x0500, start_at);
        const sim::Nanos edge = start_at + 300 * us + phase;
        rig.run_until(edge);
        rig.pc.pull(Line::atn, true);
        ASSERT_NE(time_until(rig, edge, 40 * us, [&] { return rig.board.cpu().pc == 0xFE67; }), 0u)
            << phase;
        const sim::Nanos entered = rig.board.cpu_time();
        // The CPU's entry takes 7 cycles before the handler's first fetch.
        const double taken = double(entered - 7 * us - edge) / 1000;
        EXPECT_GE(taken, 4.0) << phase;
        EXPECT_LE(taken, phase % 1000 ? 7.0 : 6.0) << phase;
    }
}

TEST(AtnInterrupt, UnderSeiTheFlagWaitsAndCliTakesIt) {
    BoardRig rig;
    Asm a(0x0500);
    // Interrupts off until the code finds $81 in $90, which the test puts there.
    a.sei().label("l").lda(0x90).bpl("l").cli().label("e").jmp("e");
    rig.load(0x0500, a.bytes());
    rig.start(0x0500, start_at);
    rig.run_until(start_at + 100 * us);
    rig.pc.pull(Line::atn, true);
    rig.run_until(start_at + 2 * ms);
    EXPECT_EQ(rig.ram(0x7C), 0);
    EXPECT_TRUE(rig.board.peek(0x180D) & 0x02);  // CA1 flag kept
    rig.board.poke(0x90, 0x81);
    rig.run_until(start_at + 2 * ms + 200 * us);
    EXPECT_EQ(rig.ram(0x7C), 1);
}

// With CA1 masked in IER the ATN interrupt does not come, but the next
// pass of the job loop finds the flag and sets $7C all the same; clearing
// the flag as well hides ATN.
TEST(AtnInterrupt, MaskingCa1AloneLeavesItToTheNextJobLoopPass) {
    for (bool clear_flag : {false, true}) {
        BoardRig rig;
        Asm a(0x0500);
        a.lda_imm(0x02).sta(0x180E);  // CA1 interrupt off
        a.label("l").lda(0x90).bpl("l");
        if (clear_flag) a.lda(0x1801);
        a.label("e").jmp("e");
        rig.load(0x0500, a.bytes());
        rig.start(0x0500, start_at);
        rig.run_until(start_at + 100 * us);
        rig.pc.pull(Line::atn, true);
        rig.run_until(start_at + 200 * us);
        EXPECT_EQ(rig.ram(0x7C), 0) << clear_flag;
        rig.board.poke(0x90, 0x81);
        rig.run_until(start_at + 40 * ms);  // two passes of the job loop at least
        EXPECT_EQ(rig.ram(0x7C), clear_flag ? 0 : 1) << clear_flag;
    }
}

// A wait that polls ATN and VIA1's timer flag (as the fast read's waits
// do): the board lets it sleep, and it must still end at whichever comes
// first, at the cycle the CPU would see it.
TEST(BusPort, AWaitOnAtnAndTheTimerFlagEndsAtTheFirstOfThem) {
    struct Case {
        sim::Nanos atn_at;        // after the start
        std::uint8_t timer_high;  // timer 1 runs (high x 256 + 255) us
        std::uint8_t seen;        // 1 ATN, 2 the flag
        sim::Nanos at;            // when, after the start
    };
    const Case cases[] = {
        {5 * ms, 0x07, 2, 0x07FF * us},  // the flag first: 2.05 ms
        {1 * ms, 0x13, 1, 1 * ms},       // ATN first: the flag at 4.86 ms
    };
    for (const Case& c : cases) {
        BoardRig rig;
        Asm a(0x0500);
        a.sei().lda_imm(0xFF).sta(0x1804).lda_imm(c.timer_high).sta(0x1805);
        a.label("w").bit(0x1800).bmi("atn").bit(0x180D).bvc("w");
        a.lda_imm(2).sta(0x80).label("end").jmp("end");
        a.label("atn").lda_imm(1).sta(0x80).jmp("end");
        rig.load(0x0500, a.bytes());
        rig.start(0x0500, start_at);
        const auto stored = [&] { return rig.ram(0x80) != 0; };
        sim::Nanos took = time_until(rig, start_at, c.atn_at, stored);
        if (!took) {
            rig.pc.pull(Line::atn, true);
            took = c.atn_at + time_until(rig, start_at + c.atn_at, 10 * ms, stored);
        }
        EXPECT_EQ(rig.ram(0x80), c.seen) << int(c.timer_high);
        // The loop's pass is 13 cycles; the store comes a few after it.
        EXPECT_GE(took, c.at) << int(c.timer_high);
        EXPECT_LE(took, c.at + 30 * us) << int(c.timer_high);
    }
}

}  // namespace
