// What a signal that ends kestrel does first: put the port's control
// register back to its rest value (every line released, INIT high), so that
// the drive is not left with ATN pulled (it would hang until switched off),
// and give the terminal back its own settings; then the program ends by the
// signal, as it would without the handler.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

#include "platform/linux/io_registers.h"

namespace realpc {

// The signals handled: Ctrl-C, Ctrl-\, kill, a closed terminal, a closed pipe.
constexpr int port_rest_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// From now on, each of those signals (except one the program was started
// ignoring, as under nohup) writes `rest` to `control_port` through
// `registers` and, when `terminal` is not null, sets the terminal on
// `terminal_fd` to `*terminal` (copied here). Installed after the console's
// own handlers, these take their place.
void install_rest_on_signals(IoRegisters& registers, std::uint16_t control_port, std::uint8_t rest,
                             int terminal_fd, const termios* terminal);

}  // namespace realpc
