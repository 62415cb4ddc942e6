// What a signal that ends kestrel does first: put the port's control
// register back to its rest value (every line released, INIT high), so that
// the drive is not left with ATN pulled (it would hang until switched off).
// It is the first of the host's ending actions (ending_signals.h): the
// console gives the terminal back after it, and the program then ends by
// the signal, as it would without the handler.
#pragma once

#include <cstdint>

#include "platform/linux/io_registers.h"

namespace realpc {

// From now on, a signal that ends the program writes `rest` to
// `control_port` through `registers` (which must live until the end).
void install_rest_on_signals(IoRegisters& registers, std::uint16_t control_port, std::uint8_t rest);

}  // namespace realpc
