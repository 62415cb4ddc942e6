// The PC behind platform.h's port and BIOS functions in kestrel.
#pragma once

#include "platform/linux/real_pc.h"

namespace realpc {

// The PC that port_in, port_out and bios_word act on from now on.
void install_pc(RealPc* pc);

}  // namespace realpc
