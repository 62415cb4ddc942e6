#include "platform/linux/rest_on_signals.h"

#include <signal.h>

#include <cerrno>

namespace realpc {
namespace {

// What the handler needs, set before any handler is installed.
IoRegisters* rest_registers = nullptr;
std::uint16_t rest_port = 0;
std::uint8_t rest_value = 0;
int terminal_fd = -1;
termios terminal_settings{};
bool restore_terminal = false;

// Async-signal-safe calls only: one port write, tcsetattr, signal, raise.
void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    rest_registers->out(rest_port, rest_value);
    if (restore_terminal) tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
    // Blocked while this handler runs; delivered with the default action as
    // soon as it returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved_errno;
}

}  // namespace

void install_rest_on_signals(IoRegisters& registers, std::uint16_t control_port, std::uint8_t rest,
                             int fd, const termios* terminal) {
    rest_registers = &registers;
    rest_port = control_port;
    rest_value = rest;
    terminal_fd = fd;
    restore_terminal = terminal != nullptr;
    if (terminal) terminal_settings = *terminal;

    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    // One of them arriving while another one's handler runs waits: the first decides.
    for (int other : port_rest_signals) sigaddset(&action.sa_mask, other);
    for (int signal_number : port_rest_signals) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace realpc
