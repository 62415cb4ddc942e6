// kestrel and kdisk themselves, as a user runs them on a machine without a
// parallel port (as CI is) or without the right to use one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Result run(const std::string& args, const char* program = "kestrel") {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel_run_XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    const std::string cmd = std::string(KESTREL_BINARY_DIR) + "/" + program + " " + args +
                            " </dev/null >" + (dir / "out").string() + " 2>" +
                            (dir / "err").string();
    Result r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "out");
    r.err = slurp(dir / "err");
    std::filesystem::remove_all(dir);
    return r;
}

TEST(KestrelProgram, UsageAndArgumentErrorsNeedNoPort) {
    const Result usage = run("");
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind("KESTREL port [device [cable]]\n", 0), 0u) << usage.out;
    EXPECT_EQ(usage.err, "");

    for (const char* help : {"--help", "-h"}) {
        const Result asked = run(help);
        EXPECT_EQ(asked.status, 0) << help;
        EXPECT_EQ(asked.out, usage.out) << help;
        EXPECT_EQ(asked.err, "") << help;
    }

    const Result device = run("1 7");
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.out, "Devicenumber must be between 8 and 11\n");
    EXPECT_EQ(device.err, "");
}

// The message depends on the machine: no port listed (CI), or a port
// without the right to it. On a machine that has both, nothing to check.
TEST(KestrelProgram, APortItCannotHaveEndsWithOneLineAndStatus1) {
    const bool listed = std::filesystem::exists("/proc/sys/dev/parport/parport0/base-addr");
    if (listed && geteuid() == 0) GTEST_SKIP() << "this machine has a port and the right to it";
    const Result r = run("1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "nothing of the program's own screen";
    const std::string expected_start =
        listed ? "kestrel: no permission for the ports of LPT1 (" : "kestrel: no LPT1: ";
    EXPECT_EQ(r.err.rfind(expected_start, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// kdisk on the same start-up: what needs no port runs without one, and a
// port it cannot have is a bus it cannot reach (status 2), in one line
// that names kdisk.
TEST(KdiskProgram, StartsAsKestrelDoesWithItsOwnStatuses) {
    const Result version = run("--version", "kdisk");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kdisk 1.0\n");
    const Result refused = run("1 nonsense", "kdisk");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kdisk: no command 'nonsense' (see --help)\n");

    const bool listed = std::filesystem::exists("/proc/sys/dev/parport/parport0/base-addr");
    if (listed && geteuid() == 0) GTEST_SKIP() << "this machine has a port and the right to it";
    const Result r = run("1 status", "kdisk");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string expected_start =
        listed ? "kdisk: no permission for the ports of LPT1 (" : "kdisk: no LPT1: ";
    EXPECT_EQ(r.err.rfind(expected_start, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
