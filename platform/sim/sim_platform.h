// The machine behind platform.h's port and BIOS functions in kestrel-sim
// and in tests.
#pragma once

#include "platform/sim/machine.h"

namespace sim {

// The machine that port_in, port_out and bios_word act on from now on.
void install_machine(Machine* machine);
Machine* installed_machine();

// What platform_start_notes answers from now on (null: nothing to say, as
// the simulated PC has at first); for tests of the program's start-up.
void set_start_notes(const char* refusal, const char* note);

}  // namespace sim
