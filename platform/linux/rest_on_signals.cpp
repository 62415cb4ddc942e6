#include "platform/linux/rest_on_signals.h"

#include "platform/signals/ending_signals.h"

namespace realpc {
namespace {

// What the action needs, set before it is registered.
IoRegisters* rest_registers = nullptr;
std::uint16_t rest_port = 0;
std::uint8_t rest_value = 0;

// One port write: async-signal-safe.
void release_lines() {
    rest_registers->out(rest_port, rest_value);
}

}  // namespace

void install_rest_on_signals(IoRegisters& registers, std::uint16_t control_port,
                             std::uint8_t rest) {
    host::remove_ending_action(release_lines);  // while its settings change
    rest_registers = &registers;
    rest_port = control_port;
    rest_value = rest;
    host::add_ending_action(host::EndingStep::release_lines, release_lines);
}

}  // namespace realpc
