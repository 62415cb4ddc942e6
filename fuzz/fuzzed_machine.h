// The simulated PC a fuzz input asks for: its port access cost and its timer
// interrupt's length, from one input byte.
#pragma once

#include <cstdint>

#include "platform/sim/machine.h"

namespace fuzz {

inline sim::MachineConfig machine_for(std::uint8_t b) {
    static constexpr sim::Nanos io_ns[4] = {300, 500, 1000, 2000};
    static constexpr sim::Nanos irq_ns[4] = {0, 20'000, 100'000, 400'000};
    sim::MachineConfig config;
    config.io_ns = io_ns[b & 3];
    config.irq_ns = irq_ns[(b >> 2) & 3];
    return config;
}

}  // namespace fuzz
