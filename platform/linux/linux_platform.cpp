#include "platform/linux/linux_platform.h"

#include "platform/linux/stop_signals.h"
#include "platform/platform.h"

namespace realpc {
namespace {
RealPc* active = nullptr;
}

void install_pc(RealPc* pc) {
    active = pc;
}

}  // namespace realpc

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
