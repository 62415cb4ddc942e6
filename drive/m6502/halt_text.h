// Why the CPU stopped, in words for the drive's message.
#pragma once

#include <string>

#include "drive/m6502/cpu6502.h"

namespace sim::m6502 {

// "undocumented opcode $02 at $0312"; empty while the CPU runs.
std::string halt_text(const Cpu& cpu);

}  // namespace sim::m6502
