// kdisk's command line in the POSIX form (the DOS switches run through
// KDISK.COM itself, in parity_test.cpp): every option in its forms, options
// anywhere before "--", and each refusal.
#include "kdisk/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the command-line reader on made-up argument lists and checks the outcome it returns and the
// fields it fills in. Most tests go through parse(), which builds an argv as main would get it and
// hands back the outcome together with the filled-in line; arguments() then turns the positional
// arguments into strings that can be compared. The tables of accepted and refused lists each run
// in a loop that names the failing row. The last test builds its own argv, because it compares the
// silent look with the read that prints its refusal.
struct Parsed {
    command_line_outcome outcome;
    kdisk_command_line line;
};

// Takes the arguments without the program name, which is put in front here as argv[0]. The argv
// array is gone when this returns, while the string literals the tests pass live on, so the result
// may point at the strings but not into the array.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "kdisk");
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    // As in main, a null pointer ends the array and the count leaves it out: {"2", "dir"} gives a
    // count of 3 and four entries.
    argv.push_back(nullptr);
    Parsed p;
    p.outcome = read_kdisk_command_line(int(args.size()), argv.data(), &p.line);
    return p;
}

// Copies into std::string so that EXPECT_EQ compares the text; comparing char pointers would
// compare addresses.
std::vector<std::string> arguments(const kdisk_command_line& line) {
    return {line.arguments, line.arguments + line.argument_count};
}

TEST(KdiskCommandLine, DefaultsWithPortAndCommandOnly) {
    const Parsed p = parse({"2", "dir"});
    ASSERT_EQ(p.outcome, COMMAND_LINE_RUN);
    const kdisk_options& o = p.line.options;
    EXPECT_EQ(o.port, 2);
    EXPECT_STREQ(p.line.command, "dir");
    EXPECT_EQ(p.line.argument_count, 0);
    EXPECT_EQ(o.device, 8);
    EXPECT_EQ(o.cable, 1);
    EXPECT_EQ(o.retries, 2);
    EXPECT_EQ(o.tracks, 35);
    EXPECT_EQ(o.error_map, ERROR_MAP_AUTO);
    // A single check for all the switches: it fails if even one of them is on, without telling
    // which.
    EXPECT_FALSE(o.keep_partial || o.force || o.quiet || o.map || o.machine || o.standard || o.yes);
    // The test's output is a file, never a terminal: no progress line.
    EXPECT_FALSE(o.progress);
}

// Each option's forms give the same setting; options may follow the
// command and its arguments.
TEST(KdiskCommandLine, EveryOptionInItsForms) {
    // A row holds its arguments and a check on the resulting options; the lambdas capture nothing,
    // so they convert to plain function pointers.
    struct Case {
        std::vector<const char*> args;
        bool (*holds)(const kdisk_options&);
    };
    // The numbers given for device, cable, retries and tracks differ from the defaults 8, 1, 2 and
    // 35, so an option that was accepted but ignored fails its row.
    const Case cases[] = {
        {{"--device", "9", "1", "dir"}, [](const kdisk_options& o) { return o.device == 9; }},
        {{"--device=10", "1", "dir"}, [](const kdisk_options& o) { return o.device == 10; }},
        {{"1", "dir", "-d", "11"}, [](const kdisk_options& o) { return o.device == 11; }},
        {{"-d9", "1", "dir"}, [](const kdisk_options& o) { return o.device == 9; }},
        {{"--cable=0", "1", "dir"}, [](const kdisk_options& o) { return o.cable == 0; }},
        {{"-c", "0", "1", "dir"}, [](const kdisk_options& o) { return o.cable == 0; }},
        {{"--retries", "0", "1", "dir"}, [](const kdisk_options& o) { return o.retries == 0; }},
        {{"1", "dir", "--retries=100"}, [](const kdisk_options& o) { return o.retries == 100; }},
        {{"--tracks=40", "1", "dir"}, [](const kdisk_options& o) { return o.tracks == 40; }},
        {{"--error-map", "always", "1", "dir"},
         [](const kdisk_options& o) { return o.error_map == ERROR_MAP_ALWAYS; }},
        {{"--error-map=never", "1", "dir"},
         [](const kdisk_options& o) { return o.error_map == ERROR_MAP_NEVER; }},
        {{"--keep-partial", "1", "dir"}, [](const kdisk_options& o) { return o.keep_partial; }},
        {{"-f", "1", "dir"}, [](const kdisk_options& o) { return o.force; }},
        {{"--force", "1", "dir"}, [](const kdisk_options& o) { return o.force; }},
        {{"-q", "1", "dir"}, [](const kdisk_options& o) { return o.quiet; }},
        {{"1", "dir", "--quiet"}, [](const kdisk_options& o) { return o.quiet; }},
        {{"--map", "1", "dir"}, [](const kdisk_options& o) { return o.map; }},
        {{"--machine", "1", "dir"}, [](const kdisk_options& o) { return o.machine; }},
        {{"--standard", "1", "dir"}, [](const kdisk_options& o) { return o.standard; }},
        {{"-y", "1", "dir"}, [](const kdisk_options& o) { return o.yes; }},
        {{"--yes", "1", "dir"}, [](const kdisk_options& o) { return o.yes; }},
        {{"-qfy", "1", "dir"}, [](const kdisk_options& o) { return o.quiet && o.force && o.yes; }},
        {{"-qd", "10", "1", "dir"},
         [](const kdisk_options& o) { return o.quiet && o.device == 10; }},
        {{"--no-progress", "1", "dir"}, [](const kdisk_options& o) { return !o.progress; }},
    };
    // Port and command are checked in each row too, which shows that an option took its own value
    // and no more: in "-qd 10 1 dir" the 10 belongs to -d and the 1 is still the port.
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        ASSERT_EQ(p.outcome, COMMAND_LINE_RUN) << shown;
        EXPECT_TRUE(c.holds(p.line.options)) << shown;
        EXPECT_EQ(p.line.options.port, 1) << shown;
        EXPECT_STREQ(p.line.command, "dir") << shown;
    }
}

TEST(KdiskCommandLine, ArgumentsKeepTheirOrderAndADoubleDashEndsOptions) {
    // The -q before "--" is taken out as an option although it stands between the command and its
    // argument; the --quiet after it stays an argument, and "--" itself is dropped.
    const Parsed p = parse({"1", "get", "-q", "GAME", "--", "-out", "--quiet"});
    ASSERT_EQ(p.outcome, COMMAND_LINE_RUN);
    EXPECT_TRUE(p.line.options.quiet);
    EXPECT_EQ(arguments(p.line), (std::vector<std::string>{"GAME", "-out", "--quiet"}));
    // On POSIX a slash is a path, never a switch; a lone "-" is an argument.
    const Parsed slash = parse({"1", "get", "/Q", "-"});
    ASSERT_EQ(slash.outcome, COMMAND_LINE_RUN);
    EXPECT_FALSE(slash.line.options.quiet);
    EXPECT_EQ(arguments(slash.line), (std::vector<std::string>{"/Q", "-"}));
}

TEST(KdiskCommandLine, HelpAndVersionWhereverTheyStand) {
    // Help needs neither port nor command, though without --help their absence is refused.
    EXPECT_EQ(parse({"--help"}).outcome, COMMAND_LINE_HELP);
    EXPECT_EQ(parse({"1", "dir", "-h"}).outcome, COMMAND_LINE_HELP);
    EXPECT_EQ(parse({"--version"}).outcome, COMMAND_LINE_VERSION);
    EXPECT_EQ(parse({"1", "--version", "dir"}).outcome, COMMAND_LINE_VERSION);
    // After "--" it is an argument like any other.
    EXPECT_EQ(parse({"1", "get", "--", "--help"}).outcome, COMMAND_LINE_RUN);
}

TEST(KdiskCommandLine, RefusesWhatItCannotTake) {
    // Several rows sit just past a limit whose last good value is accepted above: device 11 and
    // 12, retries 100 and 101. The last row has nine arguments, a to i.
    const std::vector<std::vector<const char*>> refused = {
        {},                             // no port, no command
        {"1"},                          // no command
        {"0", "dir"},                   // ports are LPT1 to LPT4
        {"5", "dir"},                   //
        {"12", "dir"},                  // one digit, not the first of several
        {"1x", "dir"},                  //
        {"--device", "7", "1", "dir"},  // devices 8 to 11
        {"--device=12", "1", "dir"},    //
        {"--device=", "1", "dir"},      // an empty value
        {"-d", "9x", "1", "dir"},       //
        {"--cable=2", "1", "dir"},      //
        {"--retries=101", "1", "dir"},  //
        {"--retries=-1", "1", "dir"},   //
        {"--retries=+1", "1", "dir"},   //
        {"--tracks=36", "1", "dir"},    // 35 or 40 only
        {"--error-map=sometimes", "1", "dir"},
        {"--error-map=ALWAYS", "1", "dir"},  // cases matter on POSIX
        {"--quiet=yes", "1", "dir"},         // a switch takes no value
        {"1", "dir", "--device"},            // a value missing at the end
        {"1", "dir", "-d"},                  //
        {"--bogus", "1", "dir"},             //
        {"-x", "1", "dir"},                  //
        {"--Quiet", "1", "dir"},             //
        {"1", "command", "a", "b", "c", "d", "e", "f", "g", "h", "i"},  // more than 8 arguments
    };
    for (const auto& args : refused) {
        std::string shown;
        for (const char* a : args) shown += std::string(a) + " ";
        // EXPECT rather than ASSERT, so one row wrongly accepted does not hide the rows after it.
        EXPECT_EQ(parse(args).outcome, COMMAND_LINE_REFUSED) << shown;
    }
}

TEST(KdiskCommandLine, LookingAtItPrintsNothingAndAgrees) {
    std::vector<char*> argv;
    for (const char* a : {"kdisk", "--bogus", "1", "dir"}) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    kdisk_command_line line;
    testing::internal::CaptureStderr();
    // Both functions get the same argv and the same line, so the read has to refuse even when the
    // look has already used that line.
    EXPECT_EQ(look_at_kdisk_command_line(4, argv.data(), &line), COMMAND_LINE_REFUSED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Fetching the captured text ended the first capture, so the second call needs one of its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_kdisk_command_line(4, argv.data(), &line), COMMAND_LINE_REFUSED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kdisk: unknown option --bogus (see --help)\n");
}

}  // namespace
