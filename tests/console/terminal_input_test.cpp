// Keys from the input, raw mode on a terminal, and the terminal's settings
// given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console/terminal.h"
#include "tests/console/console_fds.h"

namespace host {
namespace {

using testing::Pipe;
using testing::Pty;
using testing::read_until_quiet;
using testing::write_bytes;

std::vector<int> read_keys(Terminal& terminal, std::size_t count) {
    std::vector<int> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(terminal.read_key());
    return keys;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios settings_of(int fd) {
    termios settings{};
    EXPECT_EQ(tcgetattr(fd, &settings), 0);
    return settings;
}

bool is_raw(const termios& settings) {
    return (settings.c_lflag & (ICANON | ECHO)) == 0 && (settings.c_lflag & ISIG) != 0;
}

TEST(KeysFromAPipe, DecodeWithoutTimingThenGiveTheQuitKeyForever) {
    Pipe input;
    Pipe output;
    write_bytes(input.write_end, "1\x1b[A\x1bx\x1b[24~\x1b");
    testing::close_fd(input.write_end);
    Terminal terminal(input.read_end, output.write_end);
    EXPECT_FALSE(terminal.input_is_terminal());
    EXPECT_EQ(read_keys(terminal, 12),
              (std::vector<int>{'1', 0, 0x48, 0x1b, 'x', 0, 0x86, 0x1b, '5', '5', '5', '5'}));
}

TEST(KeysFromAPipe, ReadErrorCountsAsTheEndOfInput) {
    Pipe input;
    Pipe output;
    Terminal terminal(input.write_end, output.write_end);  // cannot be read
    EXPECT_EQ(read_keys(terminal, 3), (std::vector<int>{'5', '5', '5'}));
}

TEST(KeysFromATerminal, RawWhileInUseAndGivenBackAfter) {
    Pty pty;
    const termios before = settings_of(pty.slave);
    ASSERT_FALSE(is_raw(before));
    {
        Terminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.input_is_terminal());
        EXPECT_TRUE(is_raw(settings_of(pty.slave)));
        // One byte per key, no Enter needed; Enter itself is CR, as on the PC.
        write_bytes(pty.master, "7");
        EXPECT_EQ(terminal.read_key(), '7');
        write_bytes(pty.master, "\r");
        EXPECT_EQ(terminal.read_key(), '\r');
        // Nothing was echoed back.
        EXPECT_EQ(read_until_quiet(pty.master, 100), "");
    }
    EXPECT_TRUE(same_settings(settings_of(pty.slave), before));
}

TEST(KeysFromATerminal, EscapeAloneAfterAPauseAndSequencesWhole) {
    Pty pty;
    Terminal terminal(pty.slave, pty.slave);
    write_bytes(pty.master, "\x1b[A");
    EXPECT_EQ(read_keys(terminal, 2), (std::vector<int>{0, 0x48}));
    write_bytes(pty.master, "\x1b");  // and then nothing: the Esc key
    EXPECT_EQ(terminal.read_key(), 0x1b);
    write_bytes(pty.master, "\x1b[");  // a sequence that never finishes
    EXPECT_EQ(read_keys(terminal, 2), (std::vector<int>{0x1b, '['}));
    write_bytes(pty.master, "\x1bOQ2");
    EXPECT_EQ(read_keys(terminal, 3), (std::vector<int>{0, 0x3C, '2'}));
}

// A child process takes a pty into raw mode and waits for a key; it is then
// ended by a signal. The pty must have its settings back and the child must
// have died of that very signal.
struct SignalCase {
    const char* name;
    int signal_number;
    bool typed;  // Ctrl-C typed on the terminal, rather than sent with kill
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalGivenBack : public ::testing::TestWithParam<SignalCase> {};

// Returns in the parent once the child has the pty in raw mode.
pid_t start_child_waiting_for_a_key(const Pty& pty, bool own_session) {
    Pipe ready;
    const pid_t child = fork();
    if (child != 0) {
        testing::close_fd(ready.write_end);
        char byte = 0;
        EXPECT_EQ(read(ready.read_end, &byte, 1), 1) << "the child ended before it was ready";
        return child;
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave one behind
    // Started as a program normally is: a shell's background job has
    // SIGINT and SIGQUIT ignored, and the console leaves ignored ones alone.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) {
        signal(signal_number, SIG_DFL);
    }
    if (own_session) {
        // The pty becomes the child's controlling terminal, so that typing
        // Ctrl-C on it signals the child.
        if (setsid() < 0 || ioctl(pty.slave, TIOCSCTTY, 0) < 0) _exit(90);
    } else {
        setpgid(0, 0);
    }
    {
        Terminal terminal(pty.slave, pty.slave);
        if (write(ready.write_end, "r", 1) != 1) _exit(91);
        terminal.read_key();
    }
    _exit(92);  // the signal should have ended it before
}

// The child's status once it has ended (or stopped, with WUNTRACED). A
// child that does neither for a long while is killed, so that a fault fails
// the test instead of hanging it.
int wait_for(pid_t child, int options = 0) {
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        if (waitpid(child, &status, options | WNOHANG) == child) return status;
        usleep(5000);
    }
    ADD_FAILURE() << "the child neither ended nor stopped";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_P(TerminalGivenBack, WhenASignalEndsTheProgram) {
    Pty pty;
    const termios before = settings_of(pty.slave);
    const pid_t child = start_child_waiting_for_a_key(pty, GetParam().typed);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(is_raw(settings_of(pty.slave)));
    if (GetParam().typed) {
        write_bytes(pty.master, "\x03");
    } else {
        kill(child, GetParam().signal_number);
    }
    const int status = wait_for(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal_number);
    EXPECT_TRUE(same_settings(settings_of(pty.slave), before));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalGivenBack,
    ::testing::Values(SignalCase{"CtrlC", SIGINT, true}, SignalCase{"Sigint", SIGINT, false},
                      SignalCase{"Sigterm", SIGTERM, false}, SignalCase{"Sighup", SIGHUP, false},
                      SignalCase{"Sigquit", SIGQUIT, false}, SignalCase{"Sigpipe", SIGPIPE, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys from the terminal, output into a pipe whose reader has gone: the
// first write after a key raises SIGPIPE, which ends the program as usual
// but not before the terminal has its settings back.
TEST(TerminalGivenBack, WhenTheOutputPipeCloses) {
    Pty pty;
    Pipe output;
    Pipe ready;
    const termios before = settings_of(pty.slave);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        testing::close_fd(output.read_end);
        testing::close_fd(ready.read_end);
        signal(SIGPIPE, SIG_DFL);
        setpgid(0, 0);
        Terminal terminal(pty.slave, output.write_end);
        if (write(ready.write_end, "r", 1) != 1) _exit(91);
        terminal.read_key();
        terminal.print("menu\n");
        terminal.flush();
        _exit(92);  // SIGPIPE should have ended it before
    }
    testing::close_fd(ready.write_end);
    char byte = 0;
    ASSERT_EQ(read(ready.read_end, &byte, 1), 1) << "the child ended before it was ready";
    EXPECT_TRUE(is_raw(settings_of(pty.slave)));
    testing::close_fd(output.read_end);
    testing::close_fd(output.write_end);
    write_bytes(pty.master, "1");
    const int status = wait_for(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(same_settings(settings_of(pty.slave), before));
}

TEST(TerminalGivenBack, WhileTheProgramIsStoppedAndRawAgainAfter) {
    Pty pty;
    const termios before = settings_of(pty.slave);
    const pid_t child = start_child_waiting_for_a_key(pty, false);
    ASSERT_GT(child, 0);

    kill(child, SIGTSTP);
    int status = wait_for(child, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(same_settings(settings_of(pty.slave), before));

    kill(child, SIGCONT);
    // The child takes raw mode again as it goes on; wait for that.
    bool raw_again = false;
    for (int i = 0; i < 1000 && !raw_again; ++i) {
        raw_again = is_raw(settings_of(pty.slave));
        if (!raw_again) usleep(10000);
    }
    EXPECT_TRUE(raw_again);

    kill(child, SIGTERM);
    status = wait_for(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(same_settings(settings_of(pty.slave), before));
}

TEST(TerminalGivenBack, AtANormalExitWithoutTheDestructor) {
    Pty pty;
    const termios before = settings_of(pty.slave);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Never destroyed (kept in static storage, so it is no leak either):
        // exit() alone must give the settings back.
        alignas(Terminal) static unsigned char storage[sizeof(Terminal)];
        new (storage) Terminal(pty.slave, pty.slave);
        std::exit(0);
    }
    const int status = wait_for(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(same_settings(settings_of(pty.slave), before));
}

}  // namespace
}  // namespace host
