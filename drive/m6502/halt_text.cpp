/*
 * Words the CPU's halt state; only an undocumented opcode yields text.
 */
#include "drive/m6502/halt_text.h"

#include <cstdio>

namespace sim::m6502 {

std::string halt_text(const Cpu& cpu) {
    switch (cpu.halt) {
        case Halt::running:
            return {};
        case Halt::undocumented_opcode: {
            // Two opcode digits and four address digits make 33 bytes with the zero.
            char text[48];
            std::snprintf(text, sizeof text, "undocumented opcode $%02X at $%04X",
                          unsigned(cpu.halt_opcode), unsigned(cpu.halt_address));
            return text;
        }
    }
    return {};
}

}  // namespace sim::m6502
