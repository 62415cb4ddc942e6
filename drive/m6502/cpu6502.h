// The drive's CPU: an NMOS 6502 for the code a PC uploads with M-W and
// starts with M-E.
//
// A plain state struct and one step function that runs one instruction (or
// one interrupt entry) and returns its cycles. Memory and I/O are reached
// through the board's bus, a template parameter, so that a board's RAM reads
// inline into the step:
//
//     struct Board {
//         std::uint8_t read(std::uint16_t address);
//         void write(std::uint16_t address, std::uint8_t value);
//     };
//
// The step puts every bus cycle on the bus as the chip does, dummy reads and
// the first write of a read-modify-write included, one access a cycle; while
// the bus is called, `Cpu::cycles` is the number of the cycle the access
// happens in. So a board that keeps its VIAs lazily sees each access at its
// exact cycle. The registers in the struct are those before the step until
// it returns.
//
// Only the documented opcodes run. Any other one stops the CPU with a
// report (Halt::undocumented_opcode, its address and value): drive code
// that needs one is a fault to show, not to guess at.
#pragma once

#include <cstdint>

namespace sim::m6502 {

// Status register bits.
namespace flag {
constexpr std::uint8_t C = 0x01;
constexpr std::uint8_t Z = 0x02;
constexpr std::uint8_t I = 0x04;
constexpr std::uint8_t D = 0x08;
constexpr std::uint8_t B = 0x10;  // only in the copy pushed by BRK and PHP
constexpr std::uint8_t U = 0x20;  // reads as 1
constexpr std::uint8_t V = 0x40;
constexpr std::uint8_t N = 0x80;
}  // namespace flag

// Vectors, and the cycles of the reset sequence before the first fetch.
constexpr std::uint16_t nmi_vector = 0xFFFA;
constexpr std::uint16_t reset_vector = 0xFFFC;
constexpr std::uint16_t irq_vector = 0xFFFE;
constexpr int reset_cycles = 7;

enum class Halt : std::uint8_t {
    running,
    undocumented_opcode,  // halt_address holds the opcode, halt_opcode its value
};

struct Cpu {
    std::uint8_t a = 0, x = 0, y = 0;
    std::uint8_t s = 0xFD;  // as the reset sequence leaves it
    // B is never set here; U always is.
    std::uint8_t p = flag::U | flag::I;
    std::uint16_t pc = 0;

    // Input pins, true = asserted (the line pulled low). The board sets them
    // between steps; the setters below keep the edge-triggered ones right.
    bool irq = false;  // level: taken before the next instruction while I is clear
    bool nmi = false;
    bool so = false;

    // Interrupt logic. An NMI edge is latched until it is taken. CLI, SEI
    // and PLP change I after the chip has polled for interrupts, so for one
    // more instruction the old I decides: `i_changed_late` says the last
    // instruction did so.
    bool nmi_pending = false;
    bool i_changed_late = false;

    Halt halt = Halt::running;
    std::uint16_t halt_address = 0;
    std::uint8_t halt_opcode = 0;

    std::uint64_t cycles = 0;  // since power-on, or whatever the board counts from
};

// NMI is edge triggered: asserting it latches one interrupt.
inline void set_nmi(Cpu& cpu, bool asserted) {
    if (asserted && !cpu.nmi) cpu.nmi_pending = true;
    cpu.nmi = asserted;
}

// The set-overflow pin: its falling edge (asserting it) sets V. The 1541
// wires the disk's byte-ready signal to it.
inline void set_overflow(Cpu& cpu) {
    cpu.p |= flag::V;
}
inline void set_so(Cpu& cpu, bool asserted) {
    if (asserted && !cpu.so) set_overflow(cpu);
    cpu.so = asserted;
}

// Runs one instruction, or takes a pending interrupt (7 cycles, and no
// instruction runs in that step). Returns the cycles spent, also added to
// `cpu.cycles`; 0 when the CPU is halted or halts on this opcode.
template <class Bus>
int step(Cpu& cpu, Bus& bus);

}  // namespace sim::m6502

#include "drive/m6502/cpu6502_step.h"
