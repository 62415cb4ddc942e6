// The PC behind platform.h's port and BIOS functions in kestrel.
#pragma once

#include "platform/linux/real_pc.h"

namespace realpc {

// The PC that port_in, port_out and bios_word act on from now on.
void install_pc(RealPc* pc);

// The note that platform_start_notes hands the program ("" or null: none),
// kept as given: it must live until the program ends.
void set_start_note(const char* note);

}  // namespace realpc
