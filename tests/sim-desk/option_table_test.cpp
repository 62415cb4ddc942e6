// The simulated builds' option table in full: every option of both programs
// with the forms it takes and the near misses it refuses, the values they
// are written in (one number rule for all of them), the command line's own
// syntax, and the help made from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "programs/sim-desk/option_values.h"
#include "programs/sim-desk/sim_options.h"

namespace {

using sim::Line;
using sim::SimOptions;
using sim::SimProgram;
// Nanoseconds in a microsecond and in a millisecond, so an expected value can be written in the
// unit the option takes: 200 * ms stands for 200,000,000.
constexpr sim::Nanos us = 1000, ms = 1'000'000;
// The highest percentage the factor rows accept is 10000, so this largest 64-bit value can't be
// mistaken for a real result.
constexpr std::uint64_t none = ~0ull;  // a refused value

// One rule for every number: decimal, or hex after 0x; nothing around it.
TEST(OptionValues, NumberRule) {
    // Both limits belong to the range: with 0 to 10 the text "10" is taken and "11" refused, and
    // with 5 to 10 the text "3" is refused for being too low.
    struct Case {
        const char* text;
        std::uint64_t low, high;
        std::optional<std::uint64_t> want;  // none: refused
    };
    // The rows around 2^64 guard against wrap-around: 18446744073709551616 is one past the largest
    // value and would wrap to 0, which lies inside the range, so a reader that checked only the
    // limits would take it. A leading zero is refused even in "00", but a lone "0" and "0x0" are
    // plain zeros and pass.
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"11", 0, 10, std::nullopt},
        {"0x10", 0, 100, 16},
        {"0XfF", 0, 255, 255},
        {"0x100", 0, 255, std::nullopt},
        {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", 0, UINT64_MAX, std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX, UINT64_MAX},
        {"0x10000000000000000", 0, UINT64_MAX, std::nullopt},
        {"010", 0, 100, std::nullopt},  // might be meant as octal
        {"00", 0, 100, std::nullopt},
        {"0x", 0, 100, std::nullopt},
        {"0x0", 0, 100, 0},
        {"", 0, 100, std::nullopt},
        {"-1", 0, 100, std::nullopt},
        {"+1", 0, 100, std::nullopt},
        {" 1", 0, 100, std::nullopt},
        {"1 ", 0, 100, std::nullopt},
        {"1x", 0, 100, std::nullopt},
        {"0xg", 0, 100, std::nullopt},
        {"1.5", 0, 100, std::nullopt},
        {"3", 5, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing the optionals checks two things at once: whether a value came back, and which.
        // A refusal therefore never equals a parsed 0, as the rows "0" and "" need.
        EXPECT_EQ(sim::read_number(c.text, c.low, c.high), c.want) << c.text;
    }
}

TEST(OptionValues, StuckLines) {
    struct Case {
        const char* text;
        bool at_form;  // read_stuck_at rather than read_stuck
        bool ok;
        Line line;
        sim::Nanos from;
    };
    // The text "clk:200" appears twice on purpose: the plain form refuses a time, while the timed
    // form takes it and gives 200,000,000 ns. The plain form's lines are held from time 0. The
    // latest time is 86,400,000 ms, which is 24 hours, and one more is refused. In refused rows
    // the line and time are fillers that are never compared.
    const Case cases[] = {
        {"atn", false, true, Line::atn, 0},
        {"clk", false, true, Line::clk, 0},
        {"data", false, true, Line::data, 0},
        {"reset", false, false, {}, 0},  // not a line a device can hold
        {"CLK", false, false, {}, 0},
        {"clk:200", false, false, {}, 0},
        {"clk:200", true, true, Line::clk, 200 * ms},
        {"clk:0xC8", true, true, Line::clk, 200 * ms},
        {"data:0", true, true, Line::data, 0},
        {"atn:86400000", true, true, Line::atn, 86'400'000 * ms},
        {"atn:86400001", true, false, {}, 0},
        {"clk", true, false, {}, 0},
        {"clk:", true, false, {}, 0},
        {"clk:-5", true, false, {}, 0},
        {"clk:5x", true, false, {}, 0},
        {"clk:5:6", true, false, {}, 0},
        {":5", true, false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto s = c.at_form ? sim::read_stuck_at(c.text) : sim::read_stuck(c.text);
        // A wrong verdict ends the test here, so the skip below is reached only by rows that were
        // meant to be refused, and the fields are read only when there is a value.
        ASSERT_EQ(s.has_value(), c.ok) << c.text;
        if (!s) continue;
        EXPECT_EQ(s->line, c.line) << c.text;
        EXPECT_EQ(s->from, c.from) << c.text;
    }
}

TEST(OptionValues, Glitches) {
    struct Case {
        const char* text;
        bool ok;
        Line line;
        std::uint32_t rate;
        std::uint64_t seed;
    };
    // The rate runs from 1 to 100000, with both ends taken and 0 and 100001 refused. The seed may
    // use all 64 bits. Leaving it out gives 1, but a seed written as 0 stays 0, and a colon with
    // nothing after it ("data:10:") is refused instead of falling back to the default.
    const Case cases[] = {
        {"data:1000:7", true, Line::data, 1000, 7},
        {"clk:200", true, Line::clk, 200, 1},  // the seed defaults to 1
        {"atn:1:0", true, Line::atn, 1, 0},
        {"atn:100000:18446744073709551615", true, Line::atn, 100000, UINT64_MAX},
        {"data:0x10:0x10", true, Line::data, 16, 16},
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
        const auto g = sim::read_glitch(c.text);
        ASSERT_EQ(g.has_value(), c.ok) << c.text;
        if (!g) continue;
        EXPECT_EQ(g->line, c.line) << c.text;
        EXPECT_EQ(g->per_second, c.rate) << c.text;
        EXPECT_EQ(g->seed, c.seed) << c.text;
    }
}

TEST(OptionValues, TimesAndStalls) {
    EXPECT_EQ(sim::read_time_ms("1500"), 1500 * ms);
    // Time 0 is a valid answer and not a refusal: an empty optional doesn't compare equal to 0, so
    // this line fails if "0" is turned down.
    EXPECT_EQ(sim::read_time_ms("0"), 0u);
    EXPECT_EQ(sim::read_time_ms("0x10"), 16 * ms);
    // The units are fixed, so a suffix as in "1500ms" is refused. 86400001 is one millisecond past
    // 24 hours, and the twenty nines don't fit in 64 bits.
    for (const char* bad : {"", "-1", "1.5", "1500ms", "86400001", "99999999999999999999"})
        EXPECT_FALSE(sim::read_time_ms(bad)) << bad;

    // The two halves have different units: the start is in milliseconds and the length in
    // microseconds. "250:1500" thus starts at 250,000,000 ns and lasts 1,500,000 ns.
    const auto s = sim::read_stall("250:1500");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->at, 250 * ms);
    EXPECT_EQ(s->length, 1'500'000u);
    // The rule that refused "--stall 0x10:5" while "--io-ns 0x10" was taken.
    const auto hex = sim::read_stall("0x10:5");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->at, 16 * ms);
    EXPECT_EQ(hex->length, 5 * us);
    // Both halves must be there and nothing may follow them. A stall of length 0 is refused, and
    // so is one of 10,000,001 us, just over ten seconds.
    for (const char* bad : {"250", "250:", ":10", "250:0", "250:10000001", "a:1", "1:2:3"})
        EXPECT_FALSE(sim::read_stall(bad)) << bad;
}

TEST(OptionValues, TimingSettings) {
    using sim::TimingMode;
    struct Case {
        const char* text;
        bool ok;
        TimingMode mode;
        std::uint64_t seed;
    };
    // The three named settings carry seed 0, while "random" needs a seed of its own and has no
    // default. That seed follows the common number rule, so "0x10" gives 16 and "07" is refused
    // for its leading zero. Names must match in case: "Slow" is refused.
    const Case cases[] = {
        {"typical", true, TimingMode::typical, 0},
        {"fast", true, TimingMode::fast, 0},
        {"slow", true, TimingMode::slow, 0},
        {"random:7", true, TimingMode::random, 7},
        {"random:0x10", true, TimingMode::random, 16},
        {"random:18446744073709551615", true, TimingMode::random, UINT64_MAX},
        {"random:", false, {}, 0},
        {"random", false, {}, 0},
        {"random:-1", false, {}, 0},
        {"random:7x", false, {}, 0},
        {"random:07", false, {}, 0},
        {"Slow", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto got = sim::read_timing_setting(c.text);
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->mode, c.mode) << c.text;
        EXPECT_EQ(got->seed, c.seed) << c.text;
    }
}

// A decimal fraction: the one value that is no whole number.
TEST(OptionValues, Factor) {
    // The factor is kept as a whole percentage, so digits after the point count by their place:
    // "1.5" is 150 and "1.05" is 105. The range is 100 to 10000, which makes "100.01" (10001) too
    // large and "0.99" (99) too small.
    struct Case {
        const char* text;
        std::uint64_t percent;
    };
    // At most two decimals are taken: "1.555" is refused, not rounded. The point needs digits on
    // both sides, and hex, which the whole-number options take, is refused here.
    for (Case c : {Case{"1", 100}, Case{"1.5", 150}, Case{"1.05", 105}, Case{"2.50", 250},
                   Case{"100", 10000}, Case{"100.00", 10000}, Case{"100.01", none},
                   Case{"0.99", none}, Case{"0", none}, Case{"1.", none}, Case{".5", none},
                   Case{"1.555", none}, Case{"0x2", none}, Case{"0X2", none}, Case{"1.x", none},
                   Case{"01.5", none}, Case{"-1", none}, Case{"", none}}) {
        const auto got = sim::read_factor_percent(c.text);
        // The marker stands for a refusal and must not be compared as a number, so these rows only
        // check that the optional is empty.
        if (c.percent == none) {
            EXPECT_FALSE(got) << c.text;
        } else {
            EXPECT_EQ(got, c.percent) << c.text;
        }
    }
}

// Every option of the table: forms it takes (with what they set) and forms
// it refuses. The last test below checks that each option has both.
struct OptionCase {
    // The table entry this row counts for in the completeness test. It need not appear in the
    // arguments: "-h" counts for --help, and the row with only "1" shows what --dos-memory-kb
    // leaves when it isn't given.
    const char* option;
    // One string for each word of the command line, without the program's name in front. An empty
    // string is a real word, as in the refused --disk row.
    std::vector<std::string> args;
    // The same words can be right for one program and wrong for the other: "--dos-com X.COM" is
    // taken by kestrel-com-sim and refused by kestrel-sim.
    SimProgram program;
    // Null for a refused form; otherwise what the parsed options must hold.
    std::function<bool(const SimOptions&)> holds;
};

constexpr SimProgram sim_ = SimProgram::kestrel_sim;
constexpr SimProgram com = SimProgram::kestrel_com_sim;

// The table is built at the first call and then shared by reference, so the test that runs the
// rows and the test that counts them see the same list. A row added here takes part in both.
const std::vector<OptionCase>& option_cases() {
    using O = const SimOptions&;
    static const std::vector<OptionCase> cases = {
        {"--lpt",
         {"--lpt", "2=0x278"},
         sim_,
         [](O o) {
             // The table has one place for each port number, counted from 1 on the command line
             // and from 0 here, so "2=0x278" fills the second place and the rest stay 0.
             return o.machine.lpt == host::LptTable{0, 0x278, 0, 0};
         }},
        {"--lpt",
         {"--lpt=1=0x3BC", "--lpt", "4=888"},
         sim_,
         [](O o) {
             // Repeated options add up, and both spellings may be mixed. In "--lpt=1=0x3BC" the
             // first equals sign ends the option's name and the second belongs to the value. The
             // address 888 is decimal for 0x378.
             return o.machine.lpt == host::LptTable{0x3BC, 0, 0, 888};
         }},
        {"--lpt",
         {"--lpt", "1=0", "--lpt", "2=0x278"},
         sim_,
         [](O o) {
             // Address 0 is accepted and leaves the place at 0, the same as a port that was never
             // named.
             return o.machine.lpt == host::LptTable{0, 0x278, 0, 0};
         }},
        {"--lpt", {"--lpt", "5=0x378"}, sim_, nullptr},
        {"--lpt", {"--lpt", "1=0xFFFD"}, sim_, nullptr},
        {"--lpt", {"--lpt", "1"}, sim_, nullptr},
        {"--lpt", {"--lpt", "1=0x80"}, sim_, nullptr},  // among the board's ports
        {"--lpt", {"--lpt", "1=0888"}, sim_, nullptr},
        {"--cable-lpt",
         {"--lpt", "2=0x278", "--cable-lpt", "2"},
         sim_,
         [](O o) { return o.machine.cable_lpt == 2; }},
        {"--cable-lpt", {"--cable-lpt", "2"}, sim_, nullptr},  // not in the table
        {"--cable-lpt", {"--cable-lpt", "0"}, sim_, nullptr},
        {"--cable-wiring",
         {"--cable-wiring", "0"},
         sim_,
         [](O o) { return o.machine.cable_wiring == 0; }},
        {"--cable-wiring", {"--cable-wiring", "2"}, sim_, nullptr},
        {"--io-ns", {"--io-ns", "300"}, sim_, [](O o) { return o.machine.io_ns == 300; }},
        {"--io-ns", {"--io-ns", "0x10"}, sim_, [](O o) { return o.machine.io_ns == 16; }},
        {"--io-ns", {"--io-ns", "0"}, sim_, nullptr},
        {"--io-ns", {"--io-ns", "1000000001"}, sim_, nullptr},
        {"--irq-us", {"--irq-us", "30"}, sim_, [](O o) { return o.machine.irq_ns == 30 * us; }},
        {"--irq-us", {"--irq-us", "1000001"}, sim_, nullptr},
        // The longest handler that leaves the driver its window, and one past it.
        {"--irq-us",
         {"--irq-us", "49560"},
         sim_,
         [](O o) { return o.machine.irq_ns == 49560 * us; }},
        {"--irq-us", {"--irq-us", "49561"}, sim_, nullptr},
        {"--trace", {"--trace", "t.vcd"}, sim_, [](O o) { return o.trace_path == "t.vcd"; }},
        {"--trace", {"--trace="}, sim_, nullptr},
        {"--disk", {"--disk", "a.d64"}, sim_, [](O o) { return o.disk_path == "a.d64"; }},
        {"--disk", {"--disk", ""}, sim_, nullptr},
        {"--write-protect", {"--write-protect"}, sim_, [](O o) { return o.write_protect; }},
        {"--write-protect", {"--write-protect=1"}, sim_, nullptr},
        {"--save-disk",
         {"--save-disk", "s.d64"},
         sim_,
         [](O o) { return o.save_disk_path == "s.d64"; }},
        {"--save-disk", {"--save-disk="}, sim_, nullptr},
        {"--drive-device",
         {"--drive-device", "11"},
         sim_,
         [](O o) { return o.drive_device == 11; }},
        {"--drive-device", {"--drive-device", "7"}, sim_, nullptr},
        {"--no-drive", {"--no-drive"}, sim_, [](O o) { return o.no_drive; }},
        {"--no-drive", {"--no-drive=1"}, sim_, nullptr},
        {"--drive-timing",
         {"--drive-timing", "random:0x10"},
         sim_,
         [](O o) {
             return o.drive_timing.mode == sim::TimingMode::random && o.drive_timing.seed == 16;
         }},
        {"--drive-timing", {"--drive-timing", "quick"}, sim_, nullptr},
        {"--power-on-at",
         {"--power-on-at", "500"},
         sim_,
         [](O o) { return o.power_on_at_ms == 500u; }},
        {"--power-on-at", {"--power-on-at", "86400001"}, sim_, nullptr},
        {"--head-at", {"--head-at", "40"}, sim_, [](O o) { return o.head_at_track == 40; }},
        {"--head-at", {"--head-at", "41"}, sim_, nullptr},
        {"--drive-off-at",
         {"--drive-off-at", "300"},
         sim_,
         [](O o) { return o.drive_off_at == 300 * ms; }},
        {"--drive-off-at", {"--drive-off-at", "3s"}, sim_, nullptr},
        {"--stuck",
         {"--stuck", "atn", "--stuck", "data"},
         sim_,
         [](O o) {
             // Each use appends to the list in the order typed, so atn comes first. A parser that
             // kept only the last one would fail the size check.
             return o.stuck_lines.size() == 2 && o.stuck_lines[0].line == Line::atn &&
                    o.stuck_lines[1].line == Line::data;
         }},
        {"--stuck", {"--stuck", "srq"}, sim_, nullptr},
        {"--stuck-at",
         {"--stuck-at=clk:400"},
         sim_,
         [](O o) { return o.stuck_lines.size() == 1 && o.stuck_lines[0].from == 400 * ms; }},
        {"--stuck-at", {"--stuck-at", "clk"}, sim_, nullptr},
        {"--glitch",
         {"--glitch", "data:50:3"},
         sim_,
         [](O o) { return o.glitches.size() == 1 && o.glitches[0].seed == 3; }},
        {"--glitch", {"--glitch", "data:100001"}, sim_, nullptr},
        {"--stall",
         {"--stall", "40:3000", "--stall", "0x10:5"},
         sim_,
         [](O o) {
             // The second stall is the one looked at, because it has the hex start: 0x10 is 16 ms,
             // with a length of 5 us.
             return o.machine.stalls.size() == 2 && o.machine.stalls[1].at == 16 * ms &&
                    o.machine.stalls[1].length == 5 * us;
         }},
        {"--stall", {"--stall", "40:0"}, sim_, nullptr},
        {"--slow-drive",
         {"--slow-drive", "1.5"},
         sim_,
         [](O o) { return o.slow_drive_percent == 150; }},
        {"--slow-drive", {"--slow-drive", "0.5"}, sim_, nullptr},
        {"--weak",
         {"--weak", "1/2:3", "--weak", "35/16:always"},
         sim_,
         [](O o) {
             // A count and the word "always" are held in separate fields: "1/2:3" sets 3 failures
             // and leaves the flag off, "35/16:always" sets the flag. The count beside a set flag
             // isn't compared, so nothing here depends on it.
             return o.weak_sectors.size() == 2 && o.weak_sectors[0].track == 1 &&
                    o.weak_sectors[0].sector == 2 && o.weak_sectors[0].failures == 3 &&
                    !o.weak_sectors[0].always && o.weak_sectors[1].track == 35 &&
                    o.weak_sectors[1].sector == 16 && o.weak_sectors[1].always;
         }},
        {"--weak", {"--weak", "35/17:1"}, sim_, nullptr},  // track 35 has sectors 0-16
        {"--weak", {"--weak", "1/2:0"}, sim_, nullptr},
        {"--weak", {"--weak", "1:2/3"}, sim_, nullptr},
        {"--interrupt-at",
         {"--interrupt-at", "1500"},
         sim_,
         [](O o) { return o.machine.stop_at == 1'500'000'000; }},
        {"--interrupt-at", {"--interrupt-at", "-1"}, sim_, nullptr},
        {"--port61", {"--port61", "0x03"}, sim_, [](O o) { return o.machine.system_control == 3; }},
        {"--port61", {"--port61", "256"}, sim_, nullptr},
        {"--stats", {"--stats"}, sim_, [](O o) { return o.stats; }},
        {"--stats", {"--stats=yes"}, sim_, nullptr},
        {"--help", {"-h"}, sim_, [](O o) { return o.help; }},
        {"--help", {"--help"}, com, [](O o) { return o.help; }},
        {"--help", {"--help=1"}, sim_, nullptr},
        {"--dos-com", {"--dos-com", "X.COM"}, com, [](O o) { return o.dos.com_path == "X.COM"; }},
        {"--dos-com",
         {"--dos-com=X.COM", "1"},
         com,
         [](O o) {
             // The option takes only its own value. The "1" after it is no option and goes on to
             // the program as its argument.
             return o.dos.com_path == "X.COM" && o.program_args == std::vector<std::string>{"1"};
         }},
        {"--dos-com", {"--dos-com", "X.COM"}, sim_, nullptr},  // kestrel-com-sim's only
        {"--dos-com", {"--dos-com"}, com, nullptr},
        {"--dos-memory-kb",
         {"--dos-memory-kb", "120"},
         com,
         [](O o) { return o.dos.memory_kb == 120u; }},
        {"--dos-memory-kb",
         {"--dos-memory-kb", "0x100"},
         com,
         [](O o) { return o.dos.memory_kb == 256u; }},
        {"--dos-memory-kb", {"1"}, com, [](O o) { return !o.dos.memory_kb; }},
        {"--dos-memory-kb", {"--dos-memory-kb", "0"}, com, nullptr},
        {"--dos-memory-kb", {"--dos-memory-kb", "577"}, com, nullptr},
        {"--dos-memory-kb", {"--dos-memory-kb", "12abc"}, com, nullptr},
        {"--dos-v86", {"--dos-v86"}, com, [](O o) { return o.dos.v86 && !o.dos.dead_timer; }},
        {"--dos-v86", {"--dos-v86"}, sim_, nullptr},
        {"--dos-v86", {"--dos-v86=yes"}, com, nullptr},
        {"--dos-dead-timer",
         {"--dos-dead-timer"},
         com,
         [](O o) { return o.dos.dead_timer && !o.dos.v86; }},
        {"--dos-dead-timer", {"--dos-dead-timer=1"}, com, nullptr},
        {"--dos-timer2-restarts",
         {"--dos-timer2-restarts"},
         com,
         [](O o) { return o.machine.timer2_restarts_on_write && !o.dos.dead_timer; }},
        {"--dos-timer2-restarts", {"--dos-timer2-restarts"}, sim_, nullptr},
        {"--dos-timer2-restarts", {"--dos-timer2-restarts=yes"}, com, nullptr},
    };
    return cases;
}

// Joins the words with spaces for failure messages. They aren't quoted, so an empty last word
// shows only as a trailing space.
std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

TEST(OptionTable, EveryOptionTakesItsFormsAndRefusesTheRest) {
    for (const OptionCase& c : option_cases()) {
        // Each row needs fresh options: lists such as the stuck lines grow with every use, and
        // leftovers from an earlier row would upset the size checks.
        SimOptions o;
        const auto error = sim::parse_sim_options(c.args, o, c.program);
        const std::string what = shown(c.args) + (c.program == com ? " (kestrel-com-sim)" : "");
        // A null in the table makes an empty function object, which tests as false, and that is
        // what marks a form to be refused.
        if (!c.holds) {
            ASSERT_TRUE(error) << what;
            // One line, naming the program, pointing at the help.
            const std::string name = c.program == com ? "kestrel-com-sim: " : "kestrel-sim: ";
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for the prefix.
            EXPECT_EQ(error->rfind(name, 0), 0u) << *error;
            EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
            EXPECT_NE(error->find("(see --help)"), std::string::npos) << *error;
            // The row must end here: its function is empty, and calling it below would throw.
            continue;
        }
        // The message is put together only when the check fails, which is when there is an error
        // text to read.
        ASSERT_FALSE(error) << what << ": " << *error;
        EXPECT_TRUE(c.holds(o)) << what;
    }
}

// The names come from the programs' own option list and not from the rows above, so an option
// added there without both a taken and a refused row makes this test fail.
TEST(OptionTable, EveryOptionHasATakenAndARefusedForm) {
    for (SimProgram program : {sim_, com}) {
        std::set<std::string> taken, refused;
        for (const OptionCase& c : option_cases()) {
            // Only rows for the program at hand count. The refusal of --dos-com by kestrel-sim
            // therefore doesn't stand in for a refused form in kestrel-com-sim, which needs its
            // own.
            if (c.program == program) (c.holds ? taken : refused).insert(c.option);
        }
        for (const std::string& name : sim::sim_option_names(program)) {
            // kestrel-com-sim's other options are kestrel-sim's, checked there.
            if (program == com && name.rfind("--dos-", 0) != 0) continue;
            // These checks don't stop the test, so one run names all the options that lack a form.
            EXPECT_TRUE(taken.count(name)) << name;
            EXPECT_TRUE(refused.count(name)) << name;
        }
    }
}

TEST(OptionTable, CommandLineSyntax) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // null: taken
        std::vector<std::string> program_args;
    };
    // Options may stand between the program's own words. A bare "--" ends them and is itself
    // dropped, so "-x" is an unknown option before it and an ordinary argument after it. An option
    // that needs a value takes the next word whatever it looks like: "--io-ns --stats" complains
    // about a bad number, not about a missing value.
    const Case cases[] = {
        {{"1", "--stats", "8"}, nullptr, {"1", "8"}},
        {{"--stats", "--", "--io-ns", "5", "-x"}, nullptr, {"--io-ns", "5", "-x"}},
        {{"1", ""}, nullptr, {"1", ""}},
        {{"--bogus", "1"}, "kestrel-sim: unknown option --bogus (see --help)", {}},
        {{"-x"}, "kestrel-sim: unknown option -x (see --help)", {}},
        {{"--io-ns"}, "kestrel-sim: --io-ns needs a value (see --help)", {}},
        {{"--stats=1"}, "kestrel-sim: --stats takes no value (see --help)", {}},
        {{"--io-ns", "--stats"},
         "kestrel-sim: --io-ns takes a number of nanoseconds from 1 (see --help)",
         {}},
    };
    for (const Case& c : cases) {
        SimOptions o;
        // No program is named in this call, and the expected messages show that the default is
        // kestrel-sim.
        const auto error = sim::parse_sim_options(c.args, o);
        if (c.error) {
            // If a bad command line is taken by mistake there is no error text. The empty string
            // then stands in and fails the comparison, where reading the missing text would be
            // undefined.
            EXPECT_EQ(error.value_or(""), c.error) << shown(c.args);
            continue;
        }
        ASSERT_FALSE(error) << *error;
        EXPECT_EQ(o.program_args, c.program_args) << shown(c.args);
    }
}

// Each program's help names it and lists exactly its own options.
TEST(OptionTable, HelpListsEachProgramsOwnOptions) {
    const std::string sim_help = sim::sim_help_text(sim_);
    const std::string com_help = sim::sim_help_text(com);
    // The usage line has to come first in the text and be complete up to its line break.
    EXPECT_EQ(sim_help.rfind("kestrel-sim [OPTIONS] port [device [cable]]\n", 0), 0u);
    EXPECT_EQ(com_help.rfind("kestrel-com-sim [OPTIONS] port [device [cable]]\n", 0), 0u);
    const auto sim_names = sim::sim_option_names(sim_);
    const auto com_names = sim::sim_option_names(com);
    for (const std::string& name : com_names) {
        const bool dos = name.rfind("--dos-", 0) == 0;
        // Counting, instead of only searching, also catches an option listed twice: a shared one
        // must appear exactly once in kestrel-sim's list, and a --dos- one not at all.
        EXPECT_EQ(std::count(sim_names.begin(), sim_names.end(), name), dos ? 0 : 1) << name;
        // The spaces on both sides keep a name from being found inside a longer one. Without the
        // last one, "--stuck" would be satisfied by the entry for "--stuck-at".
        const std::string entry = " " + name + " ";
        EXPECT_NE(com_help.find(entry), std::string::npos) << name;
        // This one comparison covers both directions: a shared option must be in kestrel-sim's
        // help, and a --dos- option must be absent from it.
        EXPECT_EQ(sim_help.find(entry) != std::string::npos, !dos) << name;
    }
    // Here the value's placeholder is part of the text looked for, so the help must also show
    // which of these options take a value and what it is called.
    for (const char* name :
         {"--dos-com FILE", "--dos-memory-kb N", "--dos-v86", "--dos-dead-timer",
          "--dos-timer2-restarts"})
        EXPECT_NE(com_help.find(name), std::string::npos) << name;
    // Searching without the leading dashes is stricter than the check by name: not even a passing
    // mention of such an option may appear in kestrel-sim's help.
    EXPECT_EQ(sim_help.find("dos-"), std::string::npos);
}

}  // namespace
