// A signal that ends kestrel leaves the drive's lines released and the
// terminal as it was, and still ends the program by that signal.
#include "platform/linux/rest_on_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/console/terminal.h"

namespace {

// Register writes go into a pipe (write() is async-signal-safe), so the
// parent can see what the dying child did to its port.
class PipeRegisters final : public realpc::IoRegisters {
  public:
    explicit PipeRegisters(int fd) : fd_(fd) {}
    int grant(std::uint16_t, unsigned) override { return 0; }
    std::uint8_t in(std::uint16_t) override { return 0xFF; }
    void out(std::uint16_t port, std::uint8_t value) override {
        const std::uint8_t record[3] = {std::uint8_t(port), std::uint8_t(port >> 8), value};
        if (write(fd_, record, sizeof record) != sizeof record) _exit(90);
    }

  private:
    int fd_;
};

struct Outcome {
    int signal = 0;  // the signal that ended the child, 0 if it exited
    int exit_code = -1;
    std::string writes;  // port low, port high, value, for each write
    bool terminal_restored = false;
};

// How the child's console comes and goes around the port's action.
enum class Console {
    none,
    before,          // made before the port's action is registered, as kestrel does
    after,           // made after it
    made_and_ended,  // made and destroyed again before the signal
};

// A child with the program's console in raw mode on a pseudo-terminal, the
// port's action registered, and `signal_number` raised while the port has
// ATN pulled.
Outcome run_child(int signal_number, Console console, bool started_ignoring = false) {
    int master = -1, slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int port_pipe[2];
    EXPECT_EQ(pipe(port_pipe), 0);

    const pid_t child = fork();
    if (child == 0) {
        close(port_pipe[0]);
        if (started_ignoring) signal(signal_number, SIG_IGN);
        const int null_out = open("/dev/null", O_WRONLY);
        static PipeRegisters registers(port_pipe[1]);
        // Lives until the child ends, as the program's console does.
        if (console == Console::before) new host::Terminal(slave, null_out);
        realpc::install_rest_on_signals(registers, 0x37A, 0xC4);
        if (console == Console::after) new host::Terminal(slave, null_out);
        if (console == Console::made_and_ended) delete new host::Terminal(slave, null_out);
        raise(signal_number);
        _exit(0);  // only when the signal did not end the program
    }
    close(port_pipe[1]);
    Outcome outcome;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    char buffer[64];
    ssize_t n;
    while ((n = read(port_pipe[0], buffer, sizeof buffer)) > 0) outcome.writes.append(buffer, n);
    close(port_pipe[0]);
    termios now{};
    tcgetattr(slave, &now);
    outcome.terminal_restored = (now.c_lflag & ICANON) && (now.c_lflag & ECHO);
    close(slave);
    close(master);
    return outcome;
}

const std::string rest_written("\x7A\x03\xC4", 3);

TEST(RestOnSignals, EachEndingSignalReleasesTheLinesAndGivesTheTerminalBack) {
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
        const Outcome o = run_child(signal_number, Console::before);
        EXPECT_EQ(o.signal, signal_number) << strsignal(signal_number);
        EXPECT_EQ(o.writes, rest_written) << strsignal(signal_number);
        EXPECT_TRUE(o.terminal_restored) << strsignal(signal_number);
    }
}

// Whichever comes first, and after the console has gone again (its teardown
// once took the port's handlers with it), the lines are released.
TEST(RestOnSignals, TheLinesAreReleasedWhateverTheConsoleDid) {
    for (Console console : {Console::none, Console::after, Console::made_and_ended}) {
        const Outcome o = run_child(SIGTERM, console);
        EXPECT_EQ(o.signal, SIGTERM) << int(console);
        EXPECT_EQ(o.writes, rest_written) << int(console);
        EXPECT_TRUE(o.terminal_restored) << int(console);
    }
}

TEST(RestOnSignals, ASignalIgnoredFromTheStartStaysIgnored) {
    const Outcome o = run_child(SIGHUP, Console::before, true);  // as under nohup
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.writes, "");
}

}  // namespace
