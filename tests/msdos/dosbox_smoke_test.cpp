// KESTREL.COM and KDISK.COM under DOSBox, a DOS of its own with a different
// BIOS: the usage text, the refused arguments with their exit codes, and
// the banner of a PC without a working parallel port, all through DOS's
// redirection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/reference_tools.h"
#include "testkit/sigrok_decode.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* args;
    const char* keys;
    std::string out;  // with DOS's CR LF
    int status;
};

// The menu's first pass, as DOS text.
const std::string no_port_menu =
    "\r\n1541 at LPT1 ($0), Drive 8, TimeOut 0\r\n(1) directory\r\n(2) read first file of the "
    "disk\r\n(3) read whole disk\r\n(4) message\r\n(5) quit\r\n\r\n";

const std::vector<Case> kestrel_cases = {
    {"", "",
     "KESTREL port [device [cable]]\r\n"
     "       port    : 1, 2 or 3           LPT where the cable is connected to\r\n"
     "       device  : 8, 9, 10, 11        device number of the connected drive\r\n"
     "       cable   : 0=Tamlink, 1=X1541\r\n",
     0},
    {"1 7", "", "Devicenumber must be between 8 and 11\r\n", 1},
    {"1 8 2", "", "Cable must be 0 (=Tamlink) or 1 (=X1541)\r\n", 1},
    {"9", "", "Port must be 1, 2, 3 or 4 (the LPT number)\r\n", 1},
    {"1", "5", no_port_menu, 0},
    {"1 8 0 extra", "x5", no_port_menu + no_port_menu, 0},
    {"1", "", no_port_menu, 0},  // the keys' file ends: quit, as on the other builds
};

// The files of case i: K (keys), O (output), S (exit status).
std::string file_of(char kind, std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%u.TXT", kind, unsigned(i) % 100);
    return name;
}

// DOSBox's batch files have no ERRORLEVEL variable, and create a
// redirection's file even when the IF before it is false: branch instead.
std::string batch_file(const std::string& program, const std::vector<Case>& cases) {
    std::string bat;
    char line[640];
    for (std::size_t i = 0; i < cases.size(); i++) {
        const unsigned n = unsigned(i) % 100;
        std::snprintf(line, sizeof line, "%s %s <K%u.TXT >O%u.TXT\r\n", program.c_str(),
                      cases[i].args, n, n);
        bat += line;
        for (int level = 4; level >= 1; level--) {
            std::snprintf(line, sizeof line, "IF ERRORLEVEL %d GOTO L%d_%u\r\n", level, level, n);
            bat += line;
        }
        for (int level = 0; level <= 4; level++) {
            if (level) {
                std::snprintf(line, sizeof line, ":L%d_%u\r\n", level, n);
                bat += line;
            }
            std::snprintf(line, sizeof line, "ECHO %d >S%u.TXT\r\nGOTO N%u\r\n", level, n, n);
            bat += line;
        }
        std::snprintf(line, sizeof line, ":N%u\r\n", n);
        bat += line;
    }
    return bat + "EXIT\r\n";  // without it DOSBox never returns
}

// Runs the cases of one program (its .COM in the build folder) in DOSBox.
void run_in_dosbox(const std::string& program, const std::vector<Case>& cases) {
    if (!reference::have("dosbox")) {
        if (std::getenv("CI")) FAIL() << "dosbox is missing (scripts/install-deps installs it)";
        GTEST_SKIP() << "dosbox is not installed";
    }
    reference::TempDir dir;
    const fs::path c = dir.path / "c";
    fs::create_directories(c);
    fs::create_directories(dir.path / "home");
    fs::copy_file(std::string(KESTREL_BINARY_DIR) + "/" + program + ".COM", c / (program + ".COM"));
    for (std::size_t i = 0; i < cases.size(); i++) {
        const std::string keys = cases[i].keys;
        reference::write_file(c / file_of('K', i), {keys.begin(), keys.end()});
    }
    const std::string bat = batch_file(program, cases);
    reference::write_file(c / "RUN.BAT", {bat.begin(), bat.end()});
    // No Disney sound source: it sits on LPT1's ports and would answer the
    // port test. Without it the BIOS's LPT1 has nothing behind it.
    const std::string conf = "[cpu]\ncore=normal\ncycles=max\n[speaker]\ndisney=false\n";
    reference::write_file(dir.path / "dosbox.conf", {conf.begin(), conf.end()});

    // A CPU fault hangs DOSBox: always under a time-out. It exits 0 whatever
    // the program did; the batch file records the exit codes.
    const std::string cmd = "cd " + reference::quoted(dir.path.string()) +
                            " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" +
                            reference::quoted((dir.path / "home").string()) +
                            " timeout 60 dosbox -conf dosbox.conf -c 'mount c " + c.string() +
                            "' -c c: -c RUN.BAT -c exit >dosbox.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << sigrok::slurp((dir.path / "dosbox.log").string());
    for (std::size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(sigrok::slurp((c / file_of('O', i)).string()), cases[i].out) << cases[i].args;
        EXPECT_EQ(sigrok::slurp((c / file_of('S', i)).string()),
                  std::to_string(cases[i].status) + "\r\n")
            << cases[i].args;
    }
}

TEST(DosBox, UsageRefusalsAndTheBannerWithoutAPort) {
    run_in_dosbox("KESTREL", kestrel_cases);
}

// What KDISK.COM prints in the CPU emulator, as DOS text.
std::string dos_text(const std::string& args) {
    const std::string out =
        reference::run(std::string(KESTREL_BINARY_DIR) + "/kdisk-com-sim " + args + " 2>/dev/null");
    std::string text;
    for (char ch : out) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return text;
}

// KDISK's messages go to standard error, which DOS does not redirect: the
// output file holds only the output. Without a port nothing reaches a drive.
TEST(DosBox, KdiskUsageAndStatusesWithoutAPort) {
    const std::vector<Case> kdisk_cases = {
        {"", "", "", 1},
        {"/?", "", dos_text("/?"), 0},
        {"--version", "", "kdisk 1.0\r\n", 0},
        {"1 nonsense", "", "", 1},
        {"/RETRIES=200 1 dir", "", "", 1},
        {"1 dir", "", "", 2},
        {"1 get \"A,S,W\"", "", "", 1},
    };
    run_in_dosbox("KDISK", kdisk_cases);
}

}  // namespace
