#include "platform/linux/stop_signals.h"

#include <signal.h>

namespace realpc {
namespace {

volatile sig_atomic_t stop_requested = 0;
struct sigaction previous[2];
constexpr int stop_signals[2] = {SIGINT, SIGTERM};

void on_stop_signal(int signal_number) {
    if (!stop_requested) {
        stop_requested = 1;
        return;
    }
    // Asked twice: as before this handler was installed.
    for (int i = 0; i < 2; i++) {
        if (stop_signals[i] != signal_number) continue;
        sigaction(signal_number, &previous[i], nullptr);
        raise(signal_number);
    }
}

}  // namespace

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; i++) {
        sigaction(stop_signals[i], nullptr, &previous[i]);
        // A signal the program was started ignoring (nohup) stays ignored.
        if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
        sigaction(stop_signals[i], &action, nullptr);
    }
}

bool stop_signal_seen() {
    return stop_requested != 0;
}

}  // namespace realpc
