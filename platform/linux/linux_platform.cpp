#include "platform/linux/linux_platform.h"

#include "platform/linux/stop_signals.h"
#include "platform/platform.h"

namespace realpc {
namespace {
RealPc* active = nullptr;
const char* start_note = nullptr;
}  // namespace

void install_pc(RealPc* pc) {
    active = pc;
}

void set_start_note(const char* note) {
    start_note = note && *note ? note : nullptr;
}

}  // namespace realpc

// The port was claimed and tested before the program started: nothing left
// to refuse, at most the real-time note.
platform_notes platform_start_notes() {
    return {nullptr, realpc::start_note};
}

uint8_t port_in(uint16_t port) {
    return realpc::active->in(port);
}

void port_out(uint16_t port, uint8_t value) {
    realpc::active->out(port, value);
}

uint16_t bios_word(uint16_t offset) {
    return realpc::active->bios_word(offset);
}

bool platform_stop_requested() {
    return realpc::stop_signal_seen();
}
