// A timing checker: the drive's talker and listener, read back from the
// recorded line changes, against the named intervals' min/max, in every
// timing setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "drive/engine/drive1541.h"
#include "testkit/scripted_device.h"
#include "tests/drive_engine/controller.h"
#include "tests/drive_engine/fake_dos.h"

namespace sim::test {
namespace {

// Runs the drive against a scripted controller, stores each ATN, CLK and DATA change as an edge,
// and measures the gaps between edges. The talker test walks the edges strictly in order with a
// cursor, the listener test searches them for patterns, and both share the check of the ATN
// intervals. The recorder has to be attached before the bus runs, and a mark in the script proves
// that the exchange finished before its edges are judged. A last test checks how a timing setting
// picks its values.
struct Edge {
    Nanos at;
    Line line;
    bool high;
    bool atn_low;  // ATN's level just after this edge
};

struct Recorder : BusListener {
    std::vector<Edge> edges;
    void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override {
        // One call can report several lines. They become separate edges with the same time, in the
        // order ATN, CLK, DATA, and each carries the ATN level after the whole change.
        for (Line l : {Line::atn, Line::clk, Line::data}) {
            if (changed & line_bit(l))
                edges.push_back(
                    {now, l, (levels & line_bit(l)) != 0, (levels & line_bit(Line::atn)) == 0});
        }
    }
    // The first edge of `line` to `high` at or after `from`, or `never`.
    Nanos next(Nanos from, Line line, bool high) const {
        // Edges are stored in the order they are reported, so the first match is the earliest. An
        // edge exactly at `from` counts, which is why callers pass t + 1 to get past one they
        // already have.
        for (const Edge& e : edges)
            if (e.at >= from && e.line == line && e.high == high) return e.at;
        return never;
    }
};

// Walks the edges of CLK and DATA in order.
struct Cursor {
    // Refers to the recorder's own vector, so the recorder must outlive the cursor.
    const std::vector<Edge>& edges;
    std::size_t i = 0;
    // Looks at edge i as it stands; unlike take() it does not step over ATN edges.
    bool peek(Line line, bool high) const {
        return i < edges.size() && edges[i].line == line && edges[i].high == high;
    }
    Nanos take(Line line, bool high) {
        while (i < edges.size() && edges[i].line == Line::atn) ++i;
        // On a mismatch the cursor stays where it is, so one missing edge can draw more failures
        // after it. The first message is the one to read.
        if (!peek(line, high)) {
            ADD_FAILURE() << "expected " << (line == Line::clk ? "CLK" : "DATA")
                          << (high ? " high" : " low") << " at edge " << i;
            return never;
        }
        return edges[i++].at;
    }
};

// Both sides of the interval (the upper one where it has one).
void expect_in(Nanos d, const Interval& iv) {
    EXPECT_GE(d, iv.min) << iv.name;
    if (iv.max != no_limit) {
        EXPECT_LE(d, iv.max) << iv.name;
    }
}

// Every ATN pull is answered (DATA pulled) within Tat, and every ATN
// release comes at least Tr after the frame acknowledge before it.
void expect_attention_intervals(const Recorder& rec) {
    int answered = 0;
    for (std::size_t i = 0; i < rec.edges.size(); ++i) {
        const Edge& e = rec.edges[i];
        if (e.line != Line::atn) continue;
        if (!e.high) {
            const Nanos data_low = rec.next(e.at, Line::data, false);
            // DATA may be held already (a listener's frame acknowledge).
            const bool already = i > 0 && [&] {
                // The nearest earlier DATA edge gives the level at the ATN pull. If DATA was low
                // already, the next DATA pull belongs to something later and must not be measured
                // as the answer.
                for (std::size_t j = i; j-- > 0;)
                    if (rec.edges[j].line == Line::data) return !rec.edges[j].high;
                return false;
            }();
            if (!already) {
                expect_in(data_low - e.at, bus_timing::Tat);
                ++answered;
            }
        } else {
            // Goes back from the release to the nearest DATA pull, the acknowledge of the last
            // byte sent under ATN, and stops there.
            for (std::size_t j = i; j-- > 0;) {
                if (rec.edges[j].line == Line::data && !rec.edges[j].high) {
                    expect_in(e.at - rec.edges[j].at, bus_timing::Tr);
                    break;
                }
            }
        }
    }
    // Without this, a recording in which no ATN pull could be measured would pass unnoticed.
    EXPECT_GT(answered, 0);
}

struct Setting {
    const char* name;
    TimingSetting timing;
};

class TimingCheck : public ::testing::TestWithParam<Setting> {};

TEST_P(TimingCheck, DriveTalkerKeepsItsIntervals) {
    using namespace drive_timing;
    Bus bus;
    FakeDos dos;
    dos.talk_data = {0x00, 0xFF, 0xA5, 0x5A, 0x0D};
    Recorder rec;
    Drive1541 drive(bus, dos, DriveConfig{8, GetParam().timing, {}});
    bus.attach(&rec);
    Script pc;
    talk_sequence(pc, 8, 0x60).mark(1);
    for (std::size_t b = 0; b < dos.talk_data.size(); ++b) pc.receive_byte();
    pc.mark(2);
    ScriptedDevice controller(bus, pc);
    bus.run_until(200 * ms);
    // A stalled exchange ends the test here, before a partial recording is walked.
    ASSERT_NE(controller.first_mark(2), never);
    ASSERT_EQ(controller.received().size(), dos.talk_data.size());
    expect_attention_intervals(rec);

    // The turnaround: ATN released, the drive takes CLK (Ttk) whether or
    // not the PC has let go of it, and holds it at least Tda.
    Nanos atn_release = never;
    // Keeps the last release. The script sends no UNTALK, so that one is the turnaround.
    for (const Edge& e : rec.edges)
        if (e.line == Line::atn && e.high) atn_release = e.at;
    ASSERT_NE(atn_release, never);
    const Nanos pc_lets_go = rec.next(atn_release, Line::clk, true);
    const Nanos drive_takes = rec.next(atn_release, Line::clk, false);
    // CLK is low while either side pulls it, so the drive's pull makes an edge of its own only if
    // the PC has let go first.
    EXPECT_LT(pc_lets_go, drive_takes);
    expect_in(drive_takes - atn_release, talk_turnaround);
    expect_in(drive_takes - atn_release, bus_timing::Ttk);
    const Nanos first_ready = rec.next(drive_takes, Line::clk, true);
    expect_in(first_ready - drive_takes, talk_first_ready);
    expect_in(first_ready - drive_takes, bus_timing::Tda);

    // Then byte by byte: the drive holds CLK.
    Cursor c{rec.edges};
    while (c.i < rec.edges.size() && rec.edges[c.i].at < controller.first_mark(1)) ++c.i;
    // Still `never` for the first byte, which has no acknowledge before it, so the between-bytes
    // check starts with the second.
    Nanos frame_ack = never;
    for (std::size_t b = 0; b < dos.talk_data.size(); ++b) {
        const bool eoi = b + 1 == dos.talk_data.size();
        const Nanos ready = c.take(Line::clk, true);
        if (frame_ack != never) {
            expect_in(ready - frame_ack, talk_between_bytes);
            expect_in(ready - frame_ack, bus_timing::Tbb);
        }
        const Nanos rfd = c.take(Line::data, true);
        Nanos start;
        Nanos first_bit_from;
        if (eoi) {
            // On the last byte the expected order is DATA low, CLK low, DATA high: the drive
            // answers the start of the EOI acknowledge and does not wait for its end.
            const Nanos ack = c.take(Line::data, false);
            start = c.take(Line::clk, false);
            expect_in(start - ack, talk_eoi_ack_response);
            const Nanos ack_end = c.take(Line::data, true);
            expect_in(ack_end - ack, bus_timing::Tei);
            // Timed from the later of the two, because DATA has to be free again before it can
            // carry a bit.
            first_bit_from = std::max(start, ack_end);
        } else {
            start = c.take(Line::clk, false);
            expect_in(start - rfd, talk_ready_response);
            expect_in(start - rfd, bus_timing::Tne);
            first_bit_from = start;
        }
        Nanos pulled = start;
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            bool zero = false;
            // A 0 bit shows as a DATA pull before the clock rises; a 1 bit leaves DATA released
            // and makes no edge.
            if (c.peek(Line::data, false)) {
                const Nanos set = c.take(Line::data, false);
                zero = true;
                // Looks ahead without moving the cursor; the take() after this block consumes the
                // same rise.
                const Nanos rise = rec.next(set, Line::clk, true);
                expect_in(rise - set, talk_bit_setup);
                expect_in(rise - set, bus_timing::Ts);
            }
            const Nanos rise = c.take(Line::clk, true);
            if (bit == 0)
                expect_in(rise - first_bit_from, eoi ? talk_eoi_first_bit : talk_byte_start);
            else
                expect_in(rise - pulled, talk_bit_hold);
            pulled = c.take(Line::clk, false);
            expect_in(pulled - rise, talk_bit_valid);
            EXPECT_GE(pulled - rise, 60 * us) << "Tv as a device talker";
            // DATA is let go after every 0 bit, so consecutive zeros each have a pull of their
            // own: 0x00 gives eight.
            if (zero) c.take(Line::data, true);
            // The lowest bit comes first, so each bit enters at the top and moves down. For 0x0D
            // the value runs 80, 40, A0, D0, 68, 34, 1A, 0D (hex).
            value = std::uint8_t((value >> 1) | (zero ? 0 : 0x80));
        }
        EXPECT_EQ(value, dos.talk_data[b]) << "byte " << b;
        frame_ack = c.take(Line::data, false);
        expect_in(frame_ack - pulled, bus_timing::Tf);
    }
}

TEST_P(TimingCheck, DriveListenerKeepsItsIntervals) {
    using namespace drive_timing;
    Bus bus;
    FakeDos dos;
    Recorder rec;
    Drive1541 drive(bus, dos, DriveConfig{8, GetParam().timing, {}});
    bus.attach(&rec);
    Script pc;
    listen_sequence(pc, 8, 0x6F, {0x55, 0x0D}).mark(1);
    ScriptedDevice controller(bus, pc);
    bus.run_until(200 * ms);
    ASSERT_NE(controller.first_mark(1), never);
    // LISTEN and UNLISTEN leave no entry in the log: the DOS sees only the secondary address and
    // the data, with EOI on the last byte, and then an idle call.
    EXPECT_EQ(dos.log, (std::vector<std::string>{"secondary 6F listen", "receive 55",
                                                 "receive 0D eoi", "idle"}));
    expect_attention_intervals(rec);
    // Every byte: talker ready (CLK released) -> ready for data (later, Th),
    // under ATN or not; the last CLK pull -> frame acknowledge.
    int bytes = 0, under_atn = 0;
    for (std::size_t i = 0; i + 1 < rec.edges.size(); ++i) {
        const Edge& e = rec.edges[i];
        const Edge& n = rec.edges[i + 1];
        // A CLK rise directly followed by a DATA rise is taken as the start of a byte. The count
        // of five after the loop would expose a false or missed match.
        if (!(e.line == Line::clk && e.high && n.line == Line::data && n.high)) continue;
        EXPECT_GT(n.at, e.at) << "Th: never in the same instant";
        expect_in(n.at - e.at, e.atn_low ? listen_ready_atn : listen_ready);
        under_atn += e.atn_low;
        ++bytes;
        // Eight bits (CLK rises), the last one's CLK pull, then our
        // frame acknowledge.
        Nanos t = n.at;
        // The + 1 moves past the rise just found; without it all eight rounds would return the
        // same edge.
        for (int bit = 0; bit < 8; ++bit) t = rec.next(t + 1, Line::clk, true);
        const Nanos last_bit_end = rec.next(t + 1, Line::clk, false);
        const Nanos ack = rec.next(last_bit_end, Line::data, false);
        ASSERT_NE(ack, never);
        expect_in(ack - last_bit_end, listen_frame_ack);
        expect_in(ack - last_bit_end, bus_timing::Tf);
    }
    EXPECT_EQ(bytes, 5);  // LISTEN, secondary, two data bytes, UNLISTEN
    EXPECT_EQ(under_atn, 3);
    // The EOI acknowledge: DATA released (ready), pulled after the time-out,
    // released again.
    bool saw_eoi = false;
    for (std::size_t i = 0; i + 2 < rec.edges.size(); ++i) {
        const Edge& a = rec.edges[i];
        const Edge& b = rec.edges[i + 1];
        const Edge& d = rec.edges[i + 2];
        // Three DATA edges in a row with no CLK edge between them: the talker leaves CLK released
        // while the listener acknowledges EOI.
        if (a.line == Line::data && a.high && b.line == Line::data && !b.high &&
            d.line == Line::data && d.high) {
            const Nanos t = b.at - a.at;
            // Only the two ends of this interval are accepted and nothing between them, in the
            // random settings too.
            EXPECT_TRUE(t == listen_eoi_timeout.min || t == listen_eoi_timeout.max) << t;
            expect_in(t, bus_timing::Tye);
            expect_in(d.at - b.at, listen_eoi_ack);
            expect_in(d.at - b.at, bus_timing::Tei);
            saw_eoi = true;
        }
    }
    EXPECT_TRUE(saw_eoi);
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Settings, TimingCheck,
                         ::testing::Values(Setting{"typical", TimingSetting::typical()},
                                           Setting{"fast", TimingSetting::fast()},
                                           Setting{"slow", TimingSetting::slow()},
                                           Setting{"random1", TimingSetting::random(1)},
                                           Setting{"random2", TimingSetting::random(2)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriveTimingSetting, PicksInsideTheIntervalAndRepeatsForTheSameSeed) {
    const Interval& iv = drive_timing::talk_between_bytes;
    EXPECT_EQ(DriveTiming(TimingSetting::typical()).pick(iv), iv.typ);
    EXPECT_EQ(DriveTiming(TimingSetting::fast()).pick(iv), iv.min);
    EXPECT_EQ(DriveTiming(TimingSetting::slow()).pick(iv), iv.max);
    // Two generators with the same seed are drawn in step and must agree on every pick, not just
    // the first.
    DriveTiming a(TimingSetting::random(7)), b(TimingSetting::random(7)),
        other(TimingSetting::random(8));
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const Nanos x = a.pick(iv);
        EXPECT_EQ(x, b.pick(iv));
        EXPECT_GE(x, iv.min);
        EXPECT_LE(x, iv.max);
        // |= does not short-circuit, so `other` draws in every round. A single pick may coincide
        // by chance; one difference in a hundred is enough.
        differs |= x != other.pick(iv);
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace sim::test
