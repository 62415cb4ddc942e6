// The simulated PC a fuzz input asks for: its port access cost and its timer
// interrupt's length, from one input byte; and the driver's time-outs as the
// targets with a scripted talker run them.
#pragma once

#include <cstdint>

#include "busdriver/driver_state.h"
#include "fuzz/fuzz_check.h"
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

// After bus_init: the calibrated count cut to an eighth. A paced wait then
// runs out after about half a second instead of 3.5 s, a counted wait after
// about 8 ms instead of 64 ms. The scripted talker never keeps the driver
// waiting longer than 255 ms (a stall), and by the book no longer than
// 5.2 ms, so every wait that ended still ends and every one that ran out
// still runs out, through the same code: only the time that nothing can
// change, with a talker that is gone, is shorter. (The drive's own jobs take
// seconds: the session target keeps the whole count.)
inline void shorten_timeouts() {
    constexpr std::uint32_t divisor = 8;
    // The count of a PC of 300 ns to 2 us an access: some 32,000 to 215,000.
    require(timeout_count >= 16'000 && timeout_count <= 400'000,
            "the calibrated time-out count is out of its range");
    timeout_count /= divisor;
}

// The longest a shortened wait runs before it gives up: 0.472 s measured at
// every PC setting, interrupts included.
constexpr sim::Nanos shortened_timeout = 500'000'000;

}  // namespace fuzz
