// What only KESTREL.COM's runtime does, seen through kestrel-com-sim: the
// timer check before the first port access, the note in V86 mode, and a
// program that never stops short of its exit.
#include <gtest/gtest.h>

#include "tests/msdos/run_in_dir.h"

namespace {

using dostest::com_program;
using dostest::count;
using dostest::run_in_dir;

const char* const menu_start = "\n1541 at LPT1 ($37a), Drive 8, TimeOut ";

TEST(ComRuntime, ATimerThatDoesNotCountEndsTheProgramBeforeTheBus) {
    const auto r = run_in_dir(com_program(), "--dos-dead-timer 1", "45");
    EXPECT_EQ(r.out, "Timer channel 2 does not count: KESTREL cannot time the bus here\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The usage text and the refusals touch no port, so they do not check.
    const auto usage = run_in_dir(com_program(), "--dos-dead-timer", "");
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind("KESTREL port [device [cable]]\n", 0), 0u) << usage.out;
}

// A channel 2 that restarts at every count written (the default of a common
// PC emulator) makes every paced wait count one pass in 32 ms, a wait
// minutes long. With a line held low the item still ends with its error
// within a minute, on the BIOS's timer count.
TEST(ComRuntime, AChannel2ThatRestartsOnEveryWriteStillEndsEachItem) {
    const auto r = run_in_dir(com_program(), "--dos-timer2-restarts --stuck data --stats 1", "45");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nerror = 10\n"), std::string::npos) << r.out;
    const auto at = r.err.find("virtual time ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const double seconds = std::stod(r.err.substr(at + 13));
    EXPECT_GT(seconds, 3.8);  // ended by the BIOS's count, past the calibrated bound
    EXPECT_LT(seconds, 60.0);
}

TEST(ComRuntime, V86ModeIsNotedOnceBeforeTheMenu) {
    const auto r = run_in_dir(com_program(), "--dos-v86 1", "4x5");
    EXPECT_EQ(r.status, 0);
    const std::string note =
        "Note: the PC runs in V86 mode (EMM386?): item (3) needs real mode to finish\n";
    EXPECT_EQ(r.out.rfind(note + menu_start, 0), 0u) << r.out;
    EXPECT_EQ(count(r.out, "V86"), 1);
    EXPECT_NE(r.out.find("\n73,CBM DOS V2.6 1541,00,00\n"), std::string::npos) << r.out;
    const auto real = run_in_dir(com_program(), "1", "5");
    EXPECT_EQ(count(real.out, "V86"), 0);
}

TEST(ComRuntime, RunnerOptionsAreChecked) {
    for (const char* args : {"--dos-bogus 1", "--dos-memory-kb 0 1", "--dos-com /nonexistent 1"}) {
        const auto r = run_in_dir(com_program(), args, "5");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(count(r.err, "\n"), 1) << args << r.err;
    }
}

// A .COM that faults or calls what the runner does not serve is reported,
// never taken for a clean exit.
TEST(ComRuntime, AProgramThatStopsWithoutExitingIsAFailure) {
    reference::TempDir dir;
    struct Case {
        std::vector<std::uint8_t> code;
        const char* reason;
    };
    for (const Case& c :
         {Case{{0xB4, 0x30, 0xCD, 0x21}, "unsupported DOS function 30h"},                // version
          Case{{0xCD, 0x13}, "unexpected INT 13h"}, Case{{0x0F, 0x0B}, "CPU fault"}}) {  // UD2
        const auto com = dir.path / "T.COM";
        reference::write_file(com, c.code);
        const auto r = run_in_dir(com_program(), "--dos-com " + com.string() + " 1", "");
        EXPECT_EQ(r.status, 3) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

}  // namespace
