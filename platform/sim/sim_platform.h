// The machine behind platform.h's port and BIOS functions in kestrel-sim
// and in tests.
#pragma once

#include "platform/sim/machine.h"

namespace sim {

// The machine that port_in, port_out and bios_word act on from now on.
void install_machine(Machine* machine);
Machine* installed_machine();

}  // namespace sim
