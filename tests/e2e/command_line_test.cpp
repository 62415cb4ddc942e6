// kestrel-sim's command line, exit status and menu, as a user sees them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "tests/e2e/run_program.h"

namespace {

using e2e::count;
using e2e::run;

const char* const usage =
    "KESTREL port [device [cable]]\n"
    "       port    : 1, 2 or 3           LPT where the cable is connected to\n"
    "       device  : 8, 9, 10, 11        device number of the connected drive\n"
    "       cable   : 0=Tamlink, 1=X1541\n";
const char* const device_message = "Devicenumber must be between 8 and 11\n";
const char* const cable_message = "Cable must be 0 (=Tamlink) or 1 (=X1541)\n";
const char* const port_message = "Port must be 1, 2, 3 or 4 (the LPT number)\n";
const char* const menu =
    "(1) directory\n(2) read first file of the disk\n(3) read whole disk\n(4) message\n"
    "(5) quit\n";

TEST(CommandLine, NoArgumentsPrintsTheUsageOnly) {
    const auto r = run("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, RefusedArgumentsPrintOneLineAndFail) {
    struct Case {
        const char* args;
        const char* message;
    };
    for (Case c :
         {Case{"1 7", device_message}, Case{"1 12 5", device_message},
          Case{"1 abc", device_message}, Case{"1 -- -8", device_message},
          Case{"1 8 2", cable_message}, Case{"-- 1 9 -1", cable_message}, Case{"9", port_message},
          Case{"0", port_message}, Case{"x", port_message}, Case{"5 8", port_message}}) {
        const auto r = run(c.args, "5");
        EXPECT_EQ(r.out, c.message) << c.args;
        EXPECT_EQ(r.status, 1) << c.args;
    }
}

// The banner tells what was taken from the command line.
TEST(CommandLine, AcceptedArgumentsShowInTheBanner) {
    struct Case {
        const char* args;
        const char* banner_start;
    };
    for (Case c : {Case{"1", "1541 at LPT1 ($37a), Drive 8, TimeOut "},
                   Case{"12", "1541 at LPT1 ($37a), Drive 8, TimeOut "},
                   Case{"1 8x", "1541 at LPT1 ($37a), Drive 8, TimeOut "},
                   Case{"1 +9", "1541 at LPT1 ($37a), Drive 9, TimeOut "},
                   Case{"1 ' 10'", "1541 at LPT1 ($37a), Drive 10, TimeOut "},
                   // Only the low 16 bits of the number count.
                   Case{"1 65544", "1541 at LPT1 ($37a), Drive 8, TimeOut "},
                   Case{"1 -- -65525", "1541 at LPT1 ($37a), Drive 11, TimeOut "},
                   Case{"1 8 1 extra", "1541 at LPT1 ($37a), Drive 8, TimeOut "},
                   Case{"--lpt 2=0x278 2 9 0", "1541 at LPT2 ($27a), Drive 9, TimeOut "},
                   Case{"2", "1541 at LPT2 ($0), Drive 8, TimeOut "},
                   Case{"3", "1541 at LPT3 ($0), Drive 8, TimeOut "}}) {
        const auto r = run(c.args, "5");
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.out.rfind(std::string("\n") + c.banner_start, 0), 0u) << c.args << "\n"
                                                                          << r.out;
        EXPECT_NE(r.out.find(menu), std::string::npos) << c.args;
    }
}

unsigned long timeout_in(const std::string& out) {
    const std::string label = "TimeOut ";
    const auto at = out.find(label);
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? 0 : std::stoul(out.substr(at + label.size()));
}

// Digits, a dot and digits (at least one digit in all).
bool is_decimal(const std::string& s) {
    const auto dot = s.find('.');
    if (s.empty() || dot == 0 || dot == std::string::npos) return false;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (i != dot && !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

TEST(CommandLine, TimeOutCountFollowsTheAccessCost) {
    const unsigned long normal = timeout_in(run("1", "5").out);
    const unsigned long fast = timeout_in(run("--io-ns 500 1", "5").out);
    EXPECT_EQ(normal % 2, 0u);
    EXPECT_NEAR(double(fast) / double(normal), 2.0, 0.01);
    // 38,400 ticks at 1 us a read, twice.
    EXPECT_NEAR(double(normal), 2 * 38402 / 1.193182, 4);
}

TEST(Menu, QuitAfterTheMessageItem) {
    const auto r = run("1", "445");
    EXPECT_EQ(r.status, 0);
    const auto first = r.out.find("\n73,CBM DOS V2.6 1541,00,00\n");
    const auto second = r.out.find("\n00, OK,00,00\n");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(first, second);
    EXPECT_EQ(count(r.out, "error ="), 0);
    EXPECT_EQ(count(r.out, menu), 3);
}

TEST(Menu, NoDriveGivesAnEmptyLineAndItsErrorAfterEachPass) {
    const auto r = run("--no-drive 1", "4x5");
    EXPECT_EQ(r.status, 0);
    // Item 4 prints its empty text; the status stays until a driver
    // operation replaces it, so every later pass reports it again.
    EXPECT_NE(r.out.find("(5) quit\n\n\n\nerror = 5\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "\nerror = 5\n\n"), 3);
}

TEST(Menu, OtherKeysRunNothingAndAnExtendedKeyTakesTwoPasses) {
    struct Case {
        const char* keys;
        int menus;
    };
    for (Case c : {Case{"5", 1}, Case{"x5", 2}, Case{"\x1b[A5", 3}, Case{"\x1bOP5", 3}, Case{"", 1},
                   Case{"9", 2}}) {
        const auto r = run("1", c.keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(count(r.out, menu), c.menus) << c.keys;
        EXPECT_EQ(count(r.out, "error ="), 0);
    }
}

TEST(SimOptions, BadOptionsFailWithOneLine) {
    for (const char* args :
         {"--bogus 1", "--io-ns 0 1", "--lpt 5=0x378 1", "--lpt 1 1", "--cable-wiring 2 1",
          "--drive-timing sometimes 1", "--drive-device 12 1", "--irq-us", "1 --irq-us",
          "--stats=1 1", "--disk '' 1", "--trace '' 1",
          // KESTREL's own arguments never start with '-': these are options.
          "1 -8", "- 1", "1 8 -s",
          // Parallel ports on the timer, on port 0x61 or elsewhere below 0x100
          // would hang the program.
          "--lpt 1=0x40 1", "--lpt 1=0x5f 1", "--lpt 1=0x62 1", "--lpt 1=0xfe 1",
          "--lpt 1=0x378 --lpt 2=0x3e 1",
          // The cable plugged into a port the BIOS does not list.
          "--cable-lpt 2 1", "--cable-lpt 3 --lpt 3=0x278 --lpt 3=0 1",
          // Faults on demand with values they cannot take.
          "--drive-off-at -1 1", "--stuck reset 1", "--stuck-at clk 1", "--stuck-at clk:x 1",
          "--glitch data 1", "--glitch data:0 1", "--glitch data:100001 1", "--stall 10 1",
          "--stall 10:0 1", "--slow-drive 0.5 1", "--slow-drive 1.234 1", "--slow-drive 2. 1",
          "--slow-drive 101 1",
          // A timer interrupt that leaves the driver no window (it would wait
          // for ever), also once the accesses' own time is counted.
          "--irq-us 52000 1", "--irq-us 54900 1", "--irq-us 49600 1",
          "--irq-us 49000 --io-ns 600000 1"}) {
        const auto r = run(args, "5");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(count(r.err, "\n"), 1) << args << r.err;
        EXPECT_EQ(r.err.rfind("kestrel-sim: ", 0), 0u) << args << r.err;
    }
}

// Options go anywhere before a "--", as with other command-line tools; after
// it everything is KESTREL's, even what starts with '-'.
TEST(SimOptions, OptionsStandAnywhereBeforeTheEndMark) {
    struct Case {
        const char* args;
        const char* banner_start;
    };
    for (Case c : {Case{"1 8 --stats", "1541 at LPT1 ($37a), Drive 8, TimeOut "},
                   Case{"2 --lpt 2=0x278 --stats 9", "1541 at LPT2 ($27a), Drive 9, TimeOut "},
                   Case{"--lpt=2=0x278 2 9 --stats 1", "1541 at LPT2 ($27a), Drive 9, TimeOut "},
                   Case{"1 --io-ns=1000 --stats 10 1", "1541 at LPT1 ($37a), Drive 10, TimeOut "},
                   Case{"--lpt 1=0x100 1 --stats", "1541 at LPT1 ($102), Drive 8, TimeOut "},
                   Case{"--stats -- 1 +11", "1541 at LPT1 ($37a), Drive 11, TimeOut "}}) {
        const auto r = run(c.args, "5");
        EXPECT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_EQ(r.out.rfind(std::string("\n") + c.banner_start, 0), 0u) << c.args << "\n"
                                                                          << r.out;
        EXPECT_EQ(count(r.err, "kestrel-sim: virtual time "), 1) << c.args << r.err;
    }
    // The options after the arguments took effect: the drive answers at 10.
    const auto moved = run("1 10 --drive-device 10", "45");
    EXPECT_NE(moved.out.find("\n73,CBM DOS V2.6 1541,00,00\n"), std::string::npos) << moved.out;
    EXPECT_EQ(count(moved.out, "error ="), 0) << moved.out;
    // After "--" an option is KESTREL's argument: here the cable, which
    // reads as 0 (Tamlink) and so fails on the X1541 cable of the desk. As
    // it reads as one of kestrel-sim's options, a line says so.
    const auto passed = run("-- 1 8 --stats", "45");
    EXPECT_EQ(passed.status, 0);
    EXPECT_EQ(count(passed.out, "error = "), 2) << passed.out;
    EXPECT_EQ(passed.err,
              "kestrel-sim: --stats comes after \"--\" and goes to KESTREL as it is, not as an "
              "option of kestrel-sim\n");
}

// An argument after "--" that reads as one of kestrel-sim's options goes to
// KESTREL all the same, with a line on standard error; others go silently.
TEST(SimOptions, OptionsAfterTheEndMarkAreNamed) {
    struct Case {
        const char* args;
        const char* named;  // null: no warning
    };
    for (const Case& c :
         {Case{"-- 1 --disk x.d64", "--disk"}, Case{"-- 1 --disk=x.d64", "--disk=x.d64"},
          Case{"-- -h", "-h"}, Case{"-- 1 -8", nullptr}, Case{"-- 1 8 1", nullptr},
          Case{"--stats -- 1", nullptr}}) {
        const auto r = run(c.args, "5");
        const std::string line = c.named ? std::string("kestrel-sim: ") + c.named +
                                               " comes after \"--\" and goes to KESTREL as it is, "
                                               "not as an option of kestrel-sim\n"
                                         : "";
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_EQ(count(r.err, "comes after"), c.named ? 1 : 0) << c.args << "\n" << r.err;
        EXPECT_NE(r.status, 2) << c.args;  // it runs
    }
}

// The longest interrupt time that still leaves the driver its window runs.
TEST(SimOptions, AnInterruptTimeUpToTheWindowRuns) {
    const auto r = run("--irq-us 49500 1", "45");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n73,CBM DOS V2.6 1541,00,00\n"), std::string::npos) << r.out;
    const auto refused = run("--irq-us 52000 1", "45");
    EXPECT_NE(refused.err.find("at most 49560 with this --io-ns"), std::string::npos)
        << refused.err;
}

// Switched on just before the program starts: the first read comes during
// the drive's self-test and fails with the error line; once the self-test is
// over (the failed read's time-outs outlast it) the next read works.
TEST(SimOptions, AReadDuringThePowerOnSelfTestFailsAndTheNextWorks) {
    const auto r = run("--power-on-at 20 1", "115");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "error = "), 1) << r.out;
    const auto failed = r.out.find("error = ");
    const auto listing = r.out.find("Blocks Free.");
    ASSERT_NE(listing, std::string::npos) << r.out;
    EXPECT_LT(failed, listing);
    EXPECT_EQ(count(r.out, "Blocks Free."), 1);
}

// A drive slower than the end-or-identify window: every byte arrives as if
// it were the last. The listing, the file and the message each fail with
// their error line instead of showing a cut result as if it were whole.
TEST(SimOptions, ADriveTooSlowForTheBusFailsEveryItemVisibly) {
    const auto r = run("--slow-drive 3 1", "1425");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "error = "), 4) << r.out;  // the last once more at key 5
    EXPECT_EQ(count(r.out, "error = 3\n"), 2) << r.out;
    EXPECT_EQ(r.out.find("Blocks Free."), std::string::npos) << r.out;
}

TEST(SimOptions, HelpAndStats) {
    const auto help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--lpt N=ADDR"), std::string::npos);
    EXPECT_EQ(help.err, "");
    for (const char* args : {"-h", "1 -h", "1 8 --help"}) {
        const auto h = run(args);
        EXPECT_EQ(h.status, 0) << args;
        EXPECT_EQ(h.out, help.out) << args;
    }
    const auto stats = run("--stats 1", "5");
    EXPECT_EQ(stats.status, 0);
    // "kestrel-sim: virtual time V s, N port accesses, host time H s\n"
    char virtual_s[32] = "", host_s[32] = "";
    unsigned long long accesses = 0;
    EXPECT_EQ(std::sscanf(stats.err.c_str(),
                          "kestrel-sim: virtual time %31s s, %llu port accesses, host time %31s s",
                          virtual_s, &accesses, host_s),
              3)
        << stats.err;
    EXPECT_TRUE(is_decimal(virtual_s)) << stats.err;
    EXPECT_TRUE(is_decimal(host_s)) << stats.err;
    EXPECT_GT(accesses, 30000u);  // the calibration alone
    EXPECT_EQ(count(stats.err, "\n"), 1);
}

TEST(SimOptions, ADiskThatIsNoImageIsRefused) {
    reference::TempDir dir;
    const auto bad = dir.path / "bad.d64";
    reference::write_file(bad, std::vector<std::uint8_t>(1000));
    const auto r = run("--disk " + bad.string() + " 1", "5");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a D64 image"), std::string::npos) << r.err;
}

TEST(SimOptions, AWrongCableWiringFailsLikeADeskWould) {
    const auto wrong = run("--cable-wiring 0 1 8 1", "45");
    EXPECT_EQ(wrong.status, 0);
    EXPECT_EQ(count(wrong.out, "error = "), 2) << wrong.out;
    const auto right = run("--cable-wiring 0 1 8 0", "45");
    EXPECT_NE(right.out.find("\n73,CBM DOS V2.6 1541,00,00\n"), std::string::npos);
}

// Port accesses quicker than a timer tick, a cold drive with its head far
// out, the timer gate found on: the message still comes through.
TEST(SimOptions, MachineAndDriveSettingsOfTheDriversOwnTests) {
    for (const char* args : {"--io-ns 400 1", "--io-ns 100 1", "--io-ns 11000 1", "--head-at 1 1",
                             "--head-at 40 1", "--port61 0x03 1"}) {
        const auto r = run(args, "45");
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("\n73,CBM DOS V2.6 1541,00,00\n"), std::string::npos) << args;
        EXPECT_EQ(count(r.out, "error ="), 0) << args << r.out;
    }
    for (const char* args :
         {"--head-at 0 1", "--head-at 41 1", "--head-at", "--port61 256 1", "--port61 x 1"}) {
        const auto r = run(args, "5");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(count(r.err, "\n"), 1) << args << r.err;
    }
}

// A PC that has channel 2's gate on when KESTREL starts, and no LPT2: the
// failed set-up leaves every port alone, and the message item fails at once.
TEST(Menu, NoPortAndTheTimerGateAlreadyOn) {
    const auto r = run("--port61 1 2", "45");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "\nerror = 5\n\n"), 2) << r.out;
    EXPECT_EQ(count(r.out, menu), 2);
}

}  // namespace
