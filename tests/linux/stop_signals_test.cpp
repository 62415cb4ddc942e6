// Ctrl-C and SIGTERM as a request to stop: the first one only sets the flag
// platform_stop_requested() reads; a second goes to the handler before it.
#include "platform/linux/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

volatile sig_atomic_t earlier_handler_ran = 0;
void earlier_handler(int) {
    earlier_handler_ran = 1;
}

// In a child of its own, the flag being for the whole process: its exit
// code says what it saw, bit by bit.
int in_child(int signal_number) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(signal_number, earlier_handler);
        realpc::install_stop_signals();
        int seen = platform_stop_requested() ? 1 : 0;
        raise(signal_number);
        if (platform_stop_requested()) seen |= 2;
        if (earlier_handler_ran) seen |= 4;
        raise(signal_number);
        if (earlier_handler_ran) seen |= 8;
        _exit(seen);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopSignals, TheFirstAsksToStopTheSecondGoesToTheHandlerBefore) {
    for (int signal_number : {SIGINT, SIGTERM}) EXPECT_EQ(in_child(signal_number), 2 | 8);
}

TEST(StopSignals, ASignalIgnoredFromTheStartStaysIgnored) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGTERM, SIG_IGN);
        realpc::install_stop_signals();
        raise(SIGTERM);
        _exit(platform_stop_requested() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
