/*
 * Forwards the platform's port, BIOS and stop calls to one machine pointer shared by the whole
 * process. A machine must be installed before the first port or BIOS call, which dereference it
 * directly; only the stop query accepts null.
 */
#include "platform/sim/sim_platform.h"

#include "platform/platform.h"

namespace sim {
namespace {
Machine* active = nullptr;
platform_notes start_notes = {nullptr, nullptr};
}  // namespace

void install_machine(Machine* machine) {
    active = machine;
}
Machine* installed_machine() {
    return active;
}

void set_start_notes(const char* refusal, const char* note) {
    start_notes = {refusal, note};
}

}  // namespace sim

platform_notes platform_start_notes() {
    return sim::start_notes;
}

uint8_t port_in(uint16_t port) {
    return sim::active->in(port);
}

void port_out(uint16_t port, uint8_t value) {
    sim::active->out(port, value);
}

uint16_t bios_word(uint16_t offset) {
    return sim::active->bios_word(offset);
}

bool platform_stop_requested() {
    return sim::active && sim::active->stop_requested();
}
