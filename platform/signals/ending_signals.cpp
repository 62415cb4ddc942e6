#include "platform/signals/ending_signals.h"

#include <cerrno>
#include <iterator>

namespace host {

namespace {

constexpr std::size_t signal_count = std::size(ending_signal_list);

// The list, kept in running order. It changes only while the ending
// signals are blocked, so a handler never sees it half changed.
struct Entry {
    EndingStep step;
    EndingAction action;
};
constexpr std::size_t max_actions = 8;
Entry actions[max_actions];
std::size_t action_count = 0;

struct sigaction previous[signal_count];
bool handled[signal_count] = {};

void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    for (std::size_t i = 0; i < action_count; i++) actions[i].action();
    // Blocked while this handler runs; delivered with the default action as
    // soon as it returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved_errno;
}

void install_handlers() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    // Any of them arriving while another one's handler runs waits: the list
    // runs once, and the first signal decides.
    for (int other : ending_signal_list) sigaddset(&action.sa_mask, other);
    for (std::size_t i = 0; i < signal_count; i++) {
        sigaction(ending_signal_list[i], nullptr, &previous[i]);
        // A signal the program was started ignoring (nohup) stays ignored.
        const bool ignored =
            !(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN;
        handled[i] = !ignored;
        if (handled[i]) sigaction(ending_signal_list[i], &action, nullptr);
    }
}

void remove_handlers() {
    for (std::size_t i = 0; i < signal_count; i++) {
        if (handled[i]) sigaction(ending_signal_list[i], &previous[i], nullptr);
        handled[i] = false;
    }
}

// Blocks the ending signals for as long as it lives.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t block;
        sigemptyset(&block);
        for (int s : ending_signal_list) sigaddset(&block, s);
        sigprocmask(SIG_BLOCK, &block, &before_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

}  // namespace

bool add_ending_action(EndingStep step, EndingAction action) {
    const SignalsBlocked blocked;
    for (std::size_t i = 0; i < action_count; i++) {
        if (actions[i].action == action) return true;
    }
    if (action_count == max_actions) return false;
    // After every action of the same or an earlier step.
    std::size_t at = action_count;
    while (at > 0 && actions[at - 1].step > step) {
        actions[at] = actions[at - 1];
        at--;
    }
    actions[at] = {step, action};
    if (action_count++ == 0) install_handlers();
    return true;
}

void remove_ending_action(EndingAction action) {
    const SignalsBlocked blocked;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < action_count; i++) {
        if (actions[i].action != action) actions[kept++] = actions[i];
    }
    const bool was_listed = kept != action_count;
    action_count = kept;
    if (was_listed && action_count == 0) remove_handlers();
}

}  // namespace host
