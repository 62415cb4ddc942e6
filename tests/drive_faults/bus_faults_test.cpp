// A line held low and a line that glitches, first on a bare bus (what they
// do to the line, when, and the same every time), then against the driver
// and the simulated drive (a held line makes the driver fail, not hang;
// once the device is gone the next read works).
#include <gtest/gtest.h>

#include <vector>

#include "busdriver/bus.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "testkit/sim_desk.h"

namespace {

using sim::Line;
constexpr sim::Nanos us = 1000, ms = 1'000'000, second = 1'000'000'000;

struct Change {
    sim::Nanos at;
    std::uint8_t levels;
    bool operator==(const Change&) const = default;
};

class Recorder : public sim::BusListener {
  public:
    explicit Recorder(sim::Bus& bus) : bus_(bus) { bus_.attach(this); }
    ~Recorder() override { bus_.detach(this); }
    void lines_changed(sim::Nanos now, std::uint8_t levels, std::uint8_t) override {
        changes.push_back({now, levels});
    }
    std::vector<Change> changes;

  private:
    sim::Bus& bus_;
};

TEST(StuckLine, HoldsItsLineFromItsTimeUntilRemoved) {
    sim::Bus bus;
    sim::StuckLine from_start(bus, {Line::atn, 0});
    EXPECT_FALSE(bus.high(Line::atn));
    sim::StuckLine later(bus, {Line::data, 200 * ms});
    bus.run_until(200 * ms - 1);
    EXPECT_TRUE(bus.high(Line::data));
    EXPECT_FALSE(later.holding());
    bus.run_until(200 * ms);
    EXPECT_FALSE(bus.high(Line::data));
    EXPECT_TRUE(bus.high(Line::clk));
    later.remove();
    from_start.remove();
    EXPECT_EQ(bus.levels(), sim::all_lines);
    bus.run_until(second);
    EXPECT_EQ(bus.levels(), sim::all_lines);
}

TEST(StuckLine, RemovedBeforeItsTimeNeverPulls) {
    sim::Bus bus;
    Recorder rec(bus);
    sim::StuckLine s(bus, {Line::clk, 10 * ms});
    s.remove();
    bus.run_until(second);
    EXPECT_TRUE(rec.changes.empty());
}

std::vector<Change> glitches_over(sim::Nanos span, const sim::GlitchSetting& setting) {
    sim::Bus bus;
    Recorder rec(bus);
    sim::LineGlitches g(bus, setting);
    bus.run_until(span);
    return rec.changes;
}

TEST(LineGlitches, ShortPullsAtTheMeanRate) {
    const auto changes = glitches_over(second, {Line::clk, 1000, 7});
    ASSERT_EQ(changes.size() % 2, 0u);
    const std::size_t pulses = changes.size() / 2;
    EXPECT_GT(pulses, 850u);
    EXPECT_LT(pulses, 1150u);
    sim::Nanos shortest = second, longest = 0;
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        // Only CLK moves: low, then high again.
        EXPECT_EQ(changes[i].levels, sim::all_lines & ~sim::line_bit(Line::clk));
        EXPECT_EQ(changes[i + 1].levels, sim::all_lines);
        const sim::Nanos width = changes[i + 1].at - changes[i].at;
        shortest = std::min(shortest, width);
        longest = std::max(longest, width);
        if (i + 2 < changes.size()) {
            EXPECT_GT(changes[i + 2].at, changes[i + 1].at);
        }
    }
    EXPECT_GE(shortest, 500u);
    EXPECT_LE(longest, 5 * us);
    // A thousand widths spread over the range, not stuck at one end.
    EXPECT_LT(shortest, 1 * us);
    EXPECT_GT(longest, 4500u);
}

TEST(LineGlitches, TheSeedDecidesTheMoments) {
    const auto a = glitches_over(100 * ms, {Line::data, 5000, 7});
    EXPECT_EQ(a, glitches_over(100 * ms, {Line::data, 5000, 7}));
    EXPECT_NE(a, glitches_over(100 * ms, {Line::data, 5000, 8}));
    ASSERT_FALSE(a.empty());
}

TEST(LineGlitches, StopEndsThePulseUnderWayAndAllLaterOnes) {
    sim::Bus bus;
    sim::LineGlitches g(bus, {Line::atn, 100000, 3});
    // At this rate a pulse is under way within the first few microseconds.
    sim::Nanos t = 0;
    while (bus.high(Line::atn) && t < ms) bus.run_until(t += 100);
    ASSERT_FALSE(bus.high(Line::atn));
    Recorder rec(bus);
    g.stop();
    const std::uint64_t pulses = g.pulses();
    bus.run_until(second);
    ASSERT_EQ(rec.changes.size(), 1u);
    EXPECT_EQ(rec.changes[0].levels, sim::all_lines);
    EXPECT_EQ(g.pulses(), pulses);
}

std::string status_text(bus_code& status) {
    char text[81];
    read_drive_status(8, text, sizeof text);
    status = bus_status();
    return text;
}

TEST(StuckLineOnTheDesk, AHeldLineFailsTheReadAndTheNextOneWorksOnceItIsGone) {
    for (Line line : {Line::atn, Line::clk, Line::data}) {
        test::SimDesk desk;
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        bus_code status = 0;
        EXPECT_EQ(status_text(status), "73,CBM DOS V2.6 1541,00,00");
        EXPECT_EQ(status, BUS_EOI);

        sim::Machine& m = desk.machine();
        m.bus().run_until(m.now());
        sim::StuckLine stuck(m.bus(), {line, m.now() + 10 * ms});
        m.advance(20 * ms);
        const sim::Nanos start = m.now();
        status_text(status);
        EXPECT_TRUE(bus_failed(status)) << "line " << int(line) << " held: status " << status;
        // Open, talk, receive and close each give up in their own time: a
        // drive that may be busy with a job is given 31 s once, the rest
        // the calibrated 3.5 s, and the read ends within a minute.
        EXPECT_LT(m.now() - start, 60 * second) << int(line);
        EXPECT_TRUE(m.keyboard_enabled());

        stuck.remove();
        EXPECT_EQ(status_text(status), "00, OK,00,00") << int(line);
        EXPECT_EQ(status, BUS_EOI) << int(line);
    }
}

}  // namespace
