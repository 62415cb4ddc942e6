// The host's list of ending actions in full: the order they run in, whoever
// registered first; every ending signal runs them and still ends the
// program by itself; taking actions out; the dispositions from before once
// the list is empty; a signal ignored from the start; a full list.
#include "platform/signals/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using host::EndingStep;

// Each action writes its letter into the pipe (write() is
// async-signal-safe), so the parent sees what the dying child ran, in order.
int record_fd = -1;
template <char letter>
void record() {
    const char byte = letter;
    if (write(record_fd, &byte, 1) != 1) _exit(90);
}

struct Outcome {
    int signal = 0;  // the signal that ended the child, 0 if it exited
    int exit_code = -1;
    std::string ran;  // the letters of the actions that ran, in order
};

// Runs `body` in a child with the recording pipe set up.
Outcome in_child(const std::function<void()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        record_fd = fds[1];
        body();
        _exit(0);  // only when no signal ended it
    }
    close(fds[1]);
    Outcome o;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
    char buffer[64];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) o.ran.append(buffer, std::size_t(n));
    close(fds[0]);
    return o;
}

TEST(EndingSignals, EverySignalRunsTheListInStepOrderAndEndsByItself) {
    for (int signal_number : host::ending_signal_list) {
        const Outcome o = in_child([&] {
            // Registered out of order; the same action twice stays once.
            host::add_ending_action(EndingStep::restore_terminal, record<'T'>);
            host::add_ending_action(EndingStep::release_lines, record<'L'>);
            host::add_ending_action(EndingStep::restore_terminal, record<'U'>);
            host::add_ending_action(EndingStep::release_lines, record<'M'>);
            host::add_ending_action(EndingStep::release_lines, record<'L'>);
            raise(signal_number);
        });
        EXPECT_EQ(o.signal, signal_number) << strsignal(signal_number);
        EXPECT_EQ(o.ran, "LMTU") << strsignal(signal_number);
    }
}

TEST(EndingSignals, ActionsTakenOutNoLongerRunAndTheOthersStay) {
    const Outcome o = in_child([] {
        host::add_ending_action(EndingStep::release_lines, record<'L'>);
        host::add_ending_action(EndingStep::restore_terminal, record<'T'>);
        host::remove_ending_action(record<'T'>);  // as the console does when it ends
        host::remove_ending_action(record<'X'>);  // never listed: nothing changes
        raise(SIGTERM);
    });
    EXPECT_EQ(o.signal, SIGTERM);
    EXPECT_EQ(o.ran, "L");
}

// The program's own handler from before the list comes back when the list
// is empty, and a list made again handles the signals again.
TEST(EndingSignals, AnEmptyListGivesBackTheDispositionsFromBefore) {
    const Outcome own = in_child([] {
        signal(SIGINT, [](int) {
            record<'P'>();
            _exit(7);
        });
        host::add_ending_action(EndingStep::release_lines, record<'L'>);
        host::remove_ending_action(record<'L'>);
        raise(SIGINT);
    });
    EXPECT_EQ(own.exit_code, 7);
    EXPECT_EQ(own.ran, "P");

    const Outcome again = in_child([] {
        host::add_ending_action(EndingStep::release_lines, record<'L'>);
        host::remove_ending_action(record<'L'>);
        host::add_ending_action(EndingStep::restore_terminal, record<'T'>);
        raise(SIGQUIT);
    });
    EXPECT_EQ(again.signal, SIGQUIT);
    EXPECT_EQ(again.ran, "T");
}

TEST(EndingSignals, ASignalIgnoredFromTheStartStaysIgnored) {
    const Outcome o = in_child([] {
        signal(SIGHUP, SIG_IGN);  // as under nohup
        host::add_ending_action(EndingStep::release_lines, record<'L'>);
        raise(SIGHUP);
        record<'-'>();  // still running
        raise(SIGTERM);
    });
    EXPECT_EQ(o.signal, SIGTERM);
    EXPECT_EQ(o.ran, "-L");
}

TEST(EndingSignals, AFullListRefusesAndKeepsWhatItHas) {
    const Outcome o = in_child([] {
        const host::EndingAction eight[] = {record<'a'>, record<'b'>, record<'c'>, record<'d'>,
                                            record<'e'>, record<'f'>, record<'g'>, record<'h'>};
        for (host::EndingAction a : eight) {
            if (!host::add_ending_action(EndingStep::release_lines, a)) _exit(91);
        }
        if (host::add_ending_action(EndingStep::release_lines, record<'i'>)) _exit(92);
        raise(SIGTERM);
    });
    EXPECT_EQ(o.signal, SIGTERM);
    EXPECT_EQ(o.ran, "abcdefgh");
}

}  // namespace
