// The simulated PC with the driver set up on it, as every run of the targets
// with a scripted talker starts: bus_init done on the PC an input byte asks
// for (see machine_for), the time-outs shortened (see shorten_timeouts).
// Nothing of that depends on the rest of the input, and the calibration in
// bus_init is 32 ms of virtual time, a third of a typical run: so each of
// the 16 PCs is set up once, and every run gets a copy of the PC with the
// driver's state put back as bus_init left it.
#pragma once

#include <cstdint>

#include "platform/sim/machine.h"

namespace fuzz {

sim::Machine prepared_pc(std::uint8_t b);

}  // namespace fuzz
