// What must hold on the simulated PC after any run of the driver, whatever
// the bus did: the keyboard is on, and no port was written outside the
// timer, port 0x61, the keyboard controller and the parallel port.
#pragma once

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/sim/machine.h"

namespace fuzz {

inline void require_pc_left_clean(const sim::Machine& machine, std::uint16_t base) {
    require(machine.keyboard_enabled(), "the keyboard was left off");
    for (std::uint16_t port : machine.ports_written()) {
        const bool allowed = port == 0x40 || port == 0x42 || port == 0x43 || port == 0x61 ||
                             port == 0x64 || port == base || port == base + 2;
        require(allowed, "a port outside the timer, 0x61, 0x64 and the parallel port was written");
    }
}

}  // namespace fuzz
