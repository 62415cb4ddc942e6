// The fault settings as kestrel-sim's options will give them: every form
// that is taken, and the near misses that are not.
#include <gtest/gtest.h>

#include "drive/faults/drive_power.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "platform/sim/stall_plan.h"

namespace {

using sim::Line;
// Feeds option texts to the parsers for stuck lines, glitches, drive-off times and stalls, and
// compares each parsed field with the expected value. An accepted text gives a filled result and a
// refused one an empty result. Times are written in milliseconds, except a stall's length in
// microseconds, and are kept in nanoseconds.
constexpr sim::Nanos ms = 1'000'000;

TEST(FaultText, StuckLines) {
    struct Case {
        const char* text;
        bool at_form;  // parse_stuck_at rather than parse_stuck
        bool ok;
        Line line;
        sim::Nanos from;
    };
    // Names are matched in lower case only, and each parser refuses the other's form. The largest
    // time taken is 86400000 ms, 24 hours; one more is refused.
    const Case cases[] = {
        {"atn", false, true, Line::atn, 0},
        {"clk", false, true, Line::clk, 0},
        {"data", false, true, Line::data, 0},
        {"reset", false, false, {}, 0},  // not a line a device can hold
        {"CLK", false, false, {}, 0},
        {"clk:200", false, false, {}, 0},
        {"clk:200", true, true, Line::clk, 200 * ms},
        {"data:0", true, true, Line::data, 0},
        {"atn:86400000", true, true, Line::atn, 86'400'000 * ms},
        {"atn:86400001", true, false, {}, 0},
        {"clk", true, false, {}, 0},
        {"clk:", true, false, {}, 0},
        {"clk:-5", true, false, {}, 0},
        {"clk:5x", true, false, {}, 0},
        {":5", true, false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto s = c.at_form ? sim::parse_stuck_at(c.text) : sim::parse_stuck(c.text);
        // Ends the test on a wrong verdict, so the fields are read only from a result that exists.
        ASSERT_EQ(s.has_value(), c.ok) << c.text;
        if (!s) continue;
        EXPECT_EQ(s->line, c.line) << c.text;
        EXPECT_EQ(s->from, c.from) << c.text;
    }
}

TEST(FaultText, Glitches) {
    struct Case {
        const char* text;
        bool ok;
        Line line;
        std::uint32_t rate;
        std::uint64_t seed;
    };
    // Rates run from 1 to 100000. The seed may use all 64 bits, and one above the maximum is
    // refused, not wrapped round to 0.
    const Case cases[] = {
        {"data:1000:7", true, Line::data, 1000, 7},
        {"clk:200", true, Line::clk, 200, 1},  // the seed defaults to 1
        {"atn:1:0", true, Line::atn, 1, 0},
        {"atn:100000:18446744073709551615", true, Line::atn, 100000, UINT64_MAX},
        {"data:0", false, {}, 0, 0},
        {"data:100001", false, {}, 0, 0},
        {"data:10:", false, {}, 0, 0},
        {"data:10:x", false, {}, 0, 0},
        {"data:10:1:2", false, {}, 0, 0},
        {"data:10:18446744073709551616", false, {}, 0, 0},
        {"data", false, {}, 0, 0},
        {"srq:10", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto g = sim::parse_glitch(c.text);
        ASSERT_EQ(g.has_value(), c.ok) << c.text;
        if (!g) continue;
        EXPECT_EQ(g->line, c.line) << c.text;
        EXPECT_EQ(g->per_second, c.rate) << c.text;
        EXPECT_EQ(g->seed, c.seed) << c.text;
    }
}

TEST(FaultText, DriveOffAndStalls) {
    EXPECT_EQ(sim::parse_drive_off_at("1500"), 1500 * ms);
    // Zero is a valid time, so a refusal has to be an empty result and not 0.
    EXPECT_EQ(sim::parse_drive_off_at("0"), 0u);
    // The last text is too large even for 64 bits and must be refused like the others.
    for (const char* bad : {"", "-1", "1.5", "1500ms", "86400001", "99999999999999999999"})
        EXPECT_FALSE(sim::parse_drive_off_at(bad)) << bad;

    const auto s = sim::parse_stall("250:1500");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->at, 250 * ms);
    // 250 ms becomes 250,000,000 ns, but 1500 is in microseconds and becomes 1,500,000 ns.
    EXPECT_EQ(s->length, 1'500'000u);
    for (const char* bad : {"250", "250:", ":10", "250:0", "250:10000001", "a:1"})
        EXPECT_FALSE(sim::parse_stall(bad)) << bad;
}

}  // namespace
