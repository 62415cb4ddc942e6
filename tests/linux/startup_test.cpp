// kestrel's start-up steps against fakes: which steps run for each command
// line and each kind of port, what is printed, and that the rights are
// given up on every path (a forked child runs each case, as root in CI).
#include "programs/kestrel/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/linux/fake_registers.h"
#include "tests/linux/temp_dir.h"

namespace {

using Next = realpc::Startup::Next;

// Runs start_up in a forked child for a given command line and kind of port, then checks what it
// printed, what it wants done next and how far it got. The child works on fake registers and sends
// a Report through a pipe, while its printed text returns through a temporary file shared with the
// parent. The fork keeps the change of user out of the test process, and it gives each case its
// own copy of this flag, still false at the start. When the tests run as root, each child must end
// up as the sudo user.
bool realtime_asked = false;
realpc::RealtimeGrant grant_realtime() {
    realtime_asked = true;
    return {true, true};
}
// Only the first flag is refused, so the note names scheduling and not locked memory.
realpc::RealtimeGrant refuse_realtime() {
    realtime_asked = true;
    return {false, true};
}

// The defaults describe a port that works and a full grant, so a test states just what differs:
// {{"kestrel", "1"}, 0, false} is a port that is granted but does not answer.
struct Case {
    std::vector<const char*> args;
    int refuse_with = 0;
    bool port_present = true;
    realpc::RealtimeGrant (*realtime)() = grant_realtime;
};

// What the child saw, sent back as plain bytes.
struct Report {
    Next next = Next::fail;
    std::uint16_t base = 0;
    uid_t uid = 0;
    std::size_t grants = 0;
    bool realtime_asked = false;
    bool registers_touched = false;
    // A fixed array, because the struct crosses the pipe as raw bytes and a std::string would
    // carry a pointer into the child's memory.
    char note[256] = {};  // the real-time note handed to the program
};

// The text stays outside Report, so reading the pipe into the base part leaves the string intact.
struct Seen : Report {
    std::string messages;
};

// Must equal the "54321" strings given to StartupSystem below.
constexpr uid_t sudo_user = 54321;

// Runs the start-up in a child (it changes the child's user) and reports.
Seen start_in_child(const Case& c) {
    fake::TempDir dir;
    dir.write("parport/parport0/base-addr", "888\t1912\n");
    std::FILE* messages = std::tmpfile();
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    const bool root = geteuid() == 0;

    const pid_t child = fork();
    if (child == 0) {
        fake::Registers registers;
        registers.refuse_with = c.refuse_with;
        registers.port_present = c.port_present;
        const realpc::StartupSystem system{
            registers,
            {(dir.path / "parport").string(), (dir.path / "lockdown").string()},
            false,
            c.realtime,
            root ? "54321" : nullptr,
            root ? "54321" : nullptr,
            "/opt/kestrel",
            messages};
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        const realpc::Startup s = realpc::start_up(int(c.args.size()), argv.data(), system);
        // _exit does not flush stdio, so without this the parent would find no messages.
        std::fflush(messages);
        Report seen;
        seen.next = s.next;
        seen.base = s.base;
        seen.uid = getuid();
        seen.grants = registers.grants.size();
        seen.realtime_asked = realtime_asked;
        seen.registers_touched = !registers.accesses.empty();
        // copy() adds no terminator; stopping one byte short keeps the array's last zero.
        s.realtime_note.copy(seen.note, sizeof seen.note - 1);
        if (write(report[1], &seen, sizeof seen) < 0) _exit(2);
        // Leaves without running destructors, so the parent alone removes the directory.
        _exit(0);
    }
    // With its own write end open, the parent would wait forever in read() if the child died
    // before reporting.
    close(report[1]);
    Seen seen;
    Report& report_part = seen;
    EXPECT_EQ(read(report[0], &report_part, sizeof report_part), ssize_t(sizeof report_part));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Parent and child share one file position, which stands after the child's text.
    std::rewind(messages);
    char buffer[1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, messages)) > 0)
        seen.messages.append(buffer, n);
    std::fclose(messages);
    if (root) {
        EXPECT_EQ(seen.uid, sudo_user) << "the rights are given up on every path";
    }
    return seen;
}

TEST(Startup, AWorkingPortIsClaimedTestedAndRunAsTheUser) {
    const Seen s = start_in_child({{"kestrel", "1", "8", "1"}});
    EXPECT_EQ(s.next, Next::run_menu);
    EXPECT_EQ(s.base, 0x378);
    EXPECT_EQ(s.grants, 1u);
    EXPECT_TRUE(s.realtime_asked);
    EXPECT_TRUE(s.registers_touched) << "the port test";
    EXPECT_EQ(s.messages, "");
    EXPECT_STREQ(s.note, "");
}

// Said by the program above its menu, not before it clears the screen.
TEST(Startup, RealTimeNotGrantedIsANoteForTheProgram) {
    Case c{{"kestrel", "1"}};
    c.realtime = refuse_realtime;
    const Seen s = start_in_child(c);
    EXPECT_EQ(s.next, Next::run_menu);
    EXPECT_EQ(s.messages, "");
    EXPECT_STREQ(s.note,
                 "kestrel: running without real-time scheduling (not granted): bus transfers may "
                 "time out on a busy machine\n");
}

TEST(Startup, UsageAndArgumentErrorsTouchNoPort) {
    // These are wrong in themselves, whatever ports exist: "9" ends here, while "2", a valid
    // number with no port behind it, is a failure in the next test.
    for (auto args : {std::vector<const char*>{"kestrel"},
                      {"kestrel", "1", "7"},
                      {"kestrel", "1", "8", "2"},
                      {"kestrel", "9"}}) {
        const Seen s = start_in_child({args});
        EXPECT_EQ(s.next, Next::run_arguments) << args.size();
        EXPECT_EQ(s.grants, 0u);
        EXPECT_FALSE(s.realtime_asked);
        EXPECT_FALSE(s.registers_touched);
        EXPECT_EQ(s.messages, "") << "the program prints its own text";
    }
}

TEST(Startup, EachFailureEndsWithItsOneLine) {
    struct Failure {
        Case c;
        const char* message;
        bool touches_registers;
    };
    // Three stops at different depths: LPT2 is not in the list, the kernel refuses the grant, and
    // the granted port fails its trial write.
    Case no_port{{"kestrel", "2"}};
    Case refused{{"kestrel", "1"}, EPERM};
    Case dead{{"kestrel", "1"}, 0, false};
    for (const Failure& f : {
             Failure{no_port, "kestrel: no LPT2: the kernel lists LPT1 at 0x378\n", false},
             Failure{refused,
                     "kestrel: no permission for the ports of LPT1 (0x378-0x37a): run it with "
                     "sudo, or allow it once with: sudo setcap cap_sys_rawio+ep /opt/kestrel\n",
                     false},
             Failure{dead,
                     "kestrel: the port of LPT1 at 0x378 does not take a write (its data "
                     "register reads back unchanged): set it to SPP or PS/2 mode in the firmware "
                     "setup\n",
                     true},
         }) {
        const Seen s = start_in_child(f.c);
        EXPECT_EQ(s.next, Next::fail);
        EXPECT_EQ(s.messages, f.message);
        EXPECT_EQ(s.registers_touched, f.touches_registers) << f.message;
        // True for the dead port alone: it was claimed, so real-time rights are asked for even
        // though the start-up fails.
        EXPECT_EQ(s.realtime_asked, f.c.refuse_with == 0 && f.c.args[1][0] == '1')
            << "only for a claimed port";
    }
}

}  // namespace
