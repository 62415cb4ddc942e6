// KESTREL.COM under DOSBox, a DOS of its own with a different BIOS: the
// usage text, the refused arguments with their exit codes, and the banner of
// a PC without a working parallel port, all through DOS's redirection.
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

const std::vector<Case> cases = {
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
std::string batch_file() {
    std::string bat;
    char line[640];
    for (std::size_t i = 0; i < cases.size(); i++) {
        const unsigned n = unsigned(i) % 100;
        std::snprintf(line, sizeof line,
                      "KESTREL %s <K%u.TXT >O%u.TXT\r\n"
                      "IF ERRORLEVEL 2 GOTO H%u\r\nIF ERRORLEVEL 1 GOTO E%u\r\n"
                      "ECHO 0 >S%u.TXT\r\nGOTO N%u\r\n"
                      ":E%u\r\nECHO 1 >S%u.TXT\r\nGOTO N%u\r\n"
                      ":H%u\r\nECHO 2 >S%u.TXT\r\n:N%u\r\n",
                      cases[i].args, n, n, n, n, n, n, n, n, n, n, n, n);
        bat += line;
    }
    return bat + "EXIT\r\n";  // without it DOSBox never returns
}

TEST(DosBox, UsageRefusalsAndTheBannerWithoutAPort) {
    if (!reference::have("dosbox")) {
        if (std::getenv("CI")) FAIL() << "dosbox is missing (scripts/install-deps installs it)";
        GTEST_SKIP() << "dosbox is not installed";
    }
    reference::TempDir dir;
    const fs::path c = dir.path / "c";
    fs::create_directories(c);
    fs::create_directories(dir.path / "home");
    fs::copy_file(KESTREL_BINARY_DIR "/KESTREL.COM", c / "KESTREL.COM");
    for (std::size_t i = 0; i < cases.size(); i++) {
        const std::string keys = cases[i].keys;
        reference::write_file(c / file_of('K', i), {keys.begin(), keys.end()});
    }
    const std::string bat = batch_file();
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

}  // namespace
