// The step function of cpu6502.h: one instruction, bus cycle by bus cycle.
// Included by cpu6502.h; not a header of its own.
//
// Each instruction is written as its bus cycles: one read() or write() per
// cycle, in the chip's order, so the cycle counts come out of the accesses
// and need no table. Choices where the chip does more than is modelled:
// - Interrupts are polled between steps, with the pins as the board left
//   them; the chip polls one cycle before an instruction ends.
// - A taken branch that stays in its page does not hold back an interrupt
//   by one instruction as the chip does.
// - An NMI during BRK's entry does not take over its vector.
#pragma once

#include <cstdint>

#include "drive/m6502/cpu6502.h"
#include "drive/m6502/decimal.h"

// The whole step is inlined into one function, so that the registers,
// copied into the stepper, stay in host registers: a member function left
// out of line takes the stepper's address, and then every byte the bus
// writes might alias them (about 40% slower).
#define KESTREL_M6502_INLINE [[gnu::always_inline]] inline

namespace sim::m6502 {

namespace detail {

template <class Bus>
class Stepper {
  public:
    Stepper(Cpu& cpu, Bus& bus)
        : cpu_(cpu),
          bus_(bus),
          a_(cpu.a),
          x_(cpu.x),
          y_(cpu.y),
          s_(cpu.s),
          p_(cpu.p),
          pc_(cpu.pc),
          now_(cpu.cycles) {}

    KESTREL_M6502_INLINE int run() {
        const std::uint64_t start = now_;
        if (cpu_.halt != Halt::running) return 0;
        const bool i_masked = ((p_ & flag::I) != 0) != cpu_.i_changed_late;
        cpu_.i_changed_late = false;
        if (cpu_.nmi_pending) {
            cpu_.nmi_pending = false;
            interrupt(nmi_vector);
        } else if (cpu_.irq && !i_masked) {
            interrupt(irq_vector);
        } else if (!execute()) {
            cpu_.cycles = start;
            cpu_.halt = Halt::undocumented_opcode;
            cpu_.halt_address = std::uint16_t(pc_ - 1);
            cpu_.halt_opcode = halt_opcode_;
            cpu_.pc = cpu_.halt_address;
            return 0;
        }
        cpu_.a = a_;
        cpu_.x = x_;
        cpu_.y = y_;
        cpu_.s = s_;
        cpu_.p = p_;
        cpu_.pc = pc_;
        cpu_.cycles = now_;
        return int(now_ - start);
    }

  private:
    // --- Bus cycles.
    KESTREL_M6502_INLINE std::uint8_t read(std::uint16_t address) {
        cpu_.cycles = now_++;
        return bus_.read(address);
    }
    KESTREL_M6502_INLINE void write(std::uint16_t address, std::uint8_t value) {
        cpu_.cycles = now_++;
        bus_.write(address, value);
    }
    KESTREL_M6502_INLINE std::uint8_t fetch() { return read(pc_++); }
    KESTREL_M6502_INLINE std::uint16_t fetch_word() {
        const std::uint8_t low = fetch();
        return std::uint16_t(low | fetch() << 8);
    }
    // The second cycle of a one-byte instruction reads the next byte and
    // throws it away.
    KESTREL_M6502_INLINE void idle() { read(pc_); }

    KESTREL_M6502_INLINE void push(std::uint8_t value) {
        write(std::uint16_t(0x100 | s_--), value);
    }
    KESTREL_M6502_INLINE std::uint8_t pull() { return read(std::uint16_t(0x100 | ++s_)); }
    // Stack instructions that pull first read the stack byte below, unchanged.
    KESTREL_M6502_INLINE void peek_stack() { read(std::uint16_t(0x100 | s_)); }

    // --- Addressing modes: each returns the effective address after the
    // cycles that compute it. Indexing a full address first reads the
    // address with only its low byte indexed; reads skip that cycle when no
    // carry goes into the high byte, writes and read-modify-writes never do.
    KESTREL_M6502_INLINE std::uint16_t zero_page() { return fetch(); }
    KESTREL_M6502_INLINE std::uint16_t zero_page_indexed(std::uint8_t index) {
        const std::uint8_t base = fetch();
        read(base);
        return std::uint8_t(base + index);
    }
    KESTREL_M6502_INLINE std::uint16_t absolute() { return fetch_word(); }
    KESTREL_M6502_INLINE std::uint16_t indexed(std::uint16_t base, std::uint8_t index,
                                               bool for_read) {
        const std::uint16_t address = std::uint16_t(base + index);
        const std::uint16_t unfixed = std::uint16_t((base & 0xFF00) | (address & 0x00FF));
        if (!for_read || unfixed != address) read(unfixed);
        return address;
    }
    KESTREL_M6502_INLINE std::uint16_t absolute_indexed(std::uint8_t index, bool for_read) {
        return indexed(fetch_word(), index, for_read);
    }
    KESTREL_M6502_INLINE std::uint16_t pointer_at(std::uint8_t zp) {
        const std::uint8_t low = read(zp);
        return std::uint16_t(low | read(std::uint8_t(zp + 1)) << 8);
    }
    KESTREL_M6502_INLINE std::uint16_t indexed_indirect() {  // (zp,X)
        const std::uint8_t zp = fetch();
        read(zp);
        return pointer_at(std::uint8_t(zp + x_));
    }
    KESTREL_M6502_INLINE std::uint16_t indirect_indexed(bool for_read) {  // (zp),Y
        return indexed(pointer_at(fetch()), y_, for_read);
    }

    // Read-modify-write: the chip writes the unchanged byte back while it
    // computes the new one.
    using Modifier = std::uint8_t (Stepper::*)(std::uint8_t);
    template <Modifier op>
    KESTREL_M6502_INLINE void modify(std::uint16_t address) {
        const std::uint8_t value = read(address);
        write(address, value);
        write(address, (this->*op)(value));
    }
    template <Modifier op>
    KESTREL_M6502_INLINE void modify_a() {
        idle();
        a_ = (this->*op)(a_);
    }

    // --- Operations.
    KESTREL_M6502_INLINE void set_nz(std::uint8_t value) {
        p_ = std::uint8_t((p_ & ~(flag::N | flag::Z)) | (value & flag::N) | (value ? 0 : flag::Z));
    }
    KESTREL_M6502_INLINE void set_flag(std::uint8_t bit, bool on) {
        p_ = on ? std::uint8_t(p_ | bit) : std::uint8_t(p_ & ~bit);
    }
    KESTREL_M6502_INLINE std::uint8_t load(std::uint8_t value) {
        set_nz(value);
        return value;
    }
    // Binary subtraction is addition of the complement, borrow = !C.
    KESTREL_M6502_INLINE void add_binary(std::uint8_t value) {
        const unsigned sum = a_ + value + (p_ & flag::C);
        set_flag(flag::V, ~(a_ ^ value) & (a_ ^ sum) & 0x80);
        set_flag(flag::C, sum > 0xFF);
        a_ = load(std::uint8_t(sum));
    }
    KESTREL_M6502_INLINE void adc(std::uint8_t value) {
        if (p_ & flag::D) {
            a_ = adc_decimal(a_, value, p_);
        } else {
            add_binary(value);
        }
    }
    KESTREL_M6502_INLINE void sbc(std::uint8_t value) {
        if (p_ & flag::D) {
            a_ = sbc_decimal(a_, value, p_);
        } else {
            add_binary(std::uint8_t(~value));
        }
    }
    KESTREL_M6502_INLINE void compare(std::uint8_t reg, std::uint8_t value) {
        set_flag(flag::C, reg >= value);
        set_nz(std::uint8_t(reg - value));
    }
    KESTREL_M6502_INLINE void bit(std::uint8_t value) {
        p_ = std::uint8_t((p_ & ~(flag::N | flag::V | flag::Z)) | (value & (flag::N | flag::V)) |
                          ((a_ & value) ? 0 : flag::Z));
    }
    KESTREL_M6502_INLINE std::uint8_t asl(std::uint8_t v) {
        set_flag(flag::C, v & 0x80);
        return load(std::uint8_t(v << 1));
    }
    KESTREL_M6502_INLINE std::uint8_t lsr(std::uint8_t v) {
        set_flag(flag::C, v & 0x01);
        return load(std::uint8_t(v >> 1));
    }
    KESTREL_M6502_INLINE std::uint8_t rol(std::uint8_t v) {
        const std::uint8_t carry_in = p_ & flag::C;
        set_flag(flag::C, v & 0x80);
        return load(std::uint8_t(v << 1 | carry_in));
    }
    KESTREL_M6502_INLINE std::uint8_t ror(std::uint8_t v) {
        const std::uint8_t carry_in = (p_ & flag::C) << 7;
        set_flag(flag::C, v & 0x01);
        return load(std::uint8_t(v >> 1 | carry_in));
    }
    KESTREL_M6502_INLINE std::uint8_t inc(std::uint8_t v) { return load(std::uint8_t(v + 1)); }
    KESTREL_M6502_INLINE std::uint8_t dec(std::uint8_t v) { return load(std::uint8_t(v - 1)); }

    KESTREL_M6502_INLINE void branch(bool taken) {
        const std::int8_t offset = std::int8_t(fetch());
        if (!taken) return;
        read(pc_);
        const std::uint16_t target = std::uint16_t(pc_ + offset);
        if ((target ^ pc_) & 0xFF00) read(std::uint16_t((pc_ & 0xFF00) | (target & 0x00FF)));
        pc_ = target;
    }
    // An implied instruction that only sets or clears a flag.
    KESTREL_M6502_INLINE void flag_op(std::uint8_t bit, bool on) {
        idle();
        set_flag(bit, on);
    }
    // CLI, SEI, PLP: the new I counts for polling only after one more
    // instruction.
    KESTREL_M6502_INLINE void set_p_late(std::uint8_t value) {
        cpu_.i_changed_late = ((value ^ p_) & flag::I) != 0;
        p_ = std::uint8_t((value & ~flag::B) | flag::U);
    }

    KESTREL_M6502_INLINE void interrupt(std::uint16_t vector) {
        idle();
        idle();
        push(std::uint8_t(pc_ >> 8));
        push(std::uint8_t(pc_));
        push(std::uint8_t((p_ & ~flag::B) | flag::U));
        enter(vector);
    }
    // The last cycles of every interrupt entry: I set, then the vector.
    KESTREL_M6502_INLINE void enter(std::uint16_t vector) {
        p_ |= flag::I;
        const std::uint8_t low = read(vector);
        pc_ = std::uint16_t(low | read(std::uint16_t(vector + 1)) << 8);
    }

    // Runs the opcode at PC; false if it is not a documented one.
    KESTREL_M6502_INLINE bool execute();

    Cpu& cpu_;
    Bus& bus_;
    std::uint8_t a_, x_, y_, s_, p_;
    std::uint16_t pc_;
    std::uint64_t now_;
    std::uint8_t halt_opcode_ = 0;
};

template <class Bus>
KESTREL_M6502_INLINE bool Stepper<Bus>::execute() {
    using S = Stepper;
    const std::uint8_t opcode = fetch();
    // One line an opcode, so that the switch reads as the opcode table.
    // clang-format off
    switch (opcode) {
        // Loads.
        case 0xA9: a_ = load(fetch()); break;
        case 0xA5: a_ = load(read(zero_page())); break;
        case 0xB5: a_ = load(read(zero_page_indexed(x_))); break;
        case 0xAD: a_ = load(read(absolute())); break;
        case 0xBD: a_ = load(read(absolute_indexed(x_, true))); break;
        case 0xB9: a_ = load(read(absolute_indexed(y_, true))); break;
        case 0xA1: a_ = load(read(indexed_indirect())); break;
        case 0xB1: a_ = load(read(indirect_indexed(true))); break;
        case 0xA2: x_ = load(fetch()); break;
        case 0xA6: x_ = load(read(zero_page())); break;
        case 0xB6: x_ = load(read(zero_page_indexed(y_))); break;
        case 0xAE: x_ = load(read(absolute())); break;
        case 0xBE: x_ = load(read(absolute_indexed(y_, true))); break;
        case 0xA0: y_ = load(fetch()); break;
        case 0xA4: y_ = load(read(zero_page())); break;
        case 0xB4: y_ = load(read(zero_page_indexed(x_))); break;
        case 0xAC: y_ = load(read(absolute())); break;
        case 0xBC: y_ = load(read(absolute_indexed(x_, true))); break;

        // Stores.
        case 0x85: write(zero_page(), a_); break;
        case 0x95: write(zero_page_indexed(x_), a_); break;
        case 0x8D: write(absolute(), a_); break;
        case 0x9D: write(absolute_indexed(x_, false), a_); break;
        case 0x99: write(absolute_indexed(y_, false), a_); break;
        case 0x81: write(indexed_indirect(), a_); break;
        case 0x91: write(indirect_indexed(false), a_); break;
        case 0x86: write(zero_page(), x_); break;
        case 0x96: write(zero_page_indexed(y_), x_); break;
        case 0x8E: write(absolute(), x_); break;
        case 0x84: write(zero_page(), y_); break;
        case 0x94: write(zero_page_indexed(x_), y_); break;
        case 0x8C: write(absolute(), y_); break;

        // Logic and arithmetic on A.
        case 0x09: a_ = load(a_ | fetch()); break;
        case 0x05: a_ = load(a_ | read(zero_page())); break;
        case 0x15: a_ = load(a_ | read(zero_page_indexed(x_))); break;
        case 0x0D: a_ = load(a_ | read(absolute())); break;
        case 0x1D: a_ = load(a_ | read(absolute_indexed(x_, true))); break;
        case 0x19: a_ = load(a_ | read(absolute_indexed(y_, true))); break;
        case 0x01: a_ = load(a_ | read(indexed_indirect())); break;
        case 0x11: a_ = load(a_ | read(indirect_indexed(true))); break;
        case 0x29: a_ = load(a_ & fetch()); break;
        case 0x25: a_ = load(a_ & read(zero_page())); break;
        case 0x35: a_ = load(a_ & read(zero_page_indexed(x_))); break;
        case 0x2D: a_ = load(a_ & read(absolute())); break;
        case 0x3D: a_ = load(a_ & read(absolute_indexed(x_, true))); break;
        case 0x39: a_ = load(a_ & read(absolute_indexed(y_, true))); break;
        case 0x21: a_ = load(a_ & read(indexed_indirect())); break;
        case 0x31: a_ = load(a_ & read(indirect_indexed(true))); break;
        case 0x49: a_ = load(a_ ^ fetch()); break;
        case 0x45: a_ = load(a_ ^ read(zero_page())); break;
        case 0x55: a_ = load(a_ ^ read(zero_page_indexed(x_))); break;
        case 0x4D: a_ = load(a_ ^ read(absolute())); break;
        case 0x5D: a_ = load(a_ ^ read(absolute_indexed(x_, true))); break;
        case 0x59: a_ = load(a_ ^ read(absolute_indexed(y_, true))); break;
        case 0x41: a_ = load(a_ ^ read(indexed_indirect())); break;
        case 0x51: a_ = load(a_ ^ read(indirect_indexed(true))); break;
        case 0x69: adc(fetch()); break;
        case 0x65: adc(read(zero_page())); break;
        case 0x75: adc(read(zero_page_indexed(x_))); break;
        case 0x6D: adc(read(absolute())); break;
        case 0x7D: adc(read(absolute_indexed(x_, true))); break;
        case 0x79: adc(read(absolute_indexed(y_, true))); break;
        case 0x61: adc(read(indexed_indirect())); break;
        case 0x71: adc(read(indirect_indexed(true))); break;
        case 0xE9: sbc(fetch()); break;
        case 0xE5: sbc(read(zero_page())); break;
        case 0xF5: sbc(read(zero_page_indexed(x_))); break;
        case 0xED: sbc(read(absolute())); break;
        case 0xFD: sbc(read(absolute_indexed(x_, true))); break;
        case 0xF9: sbc(read(absolute_indexed(y_, true))); break;
        case 0xE1: sbc(read(indexed_indirect())); break;
        case 0xF1: sbc(read(indirect_indexed(true))); break;

        // Comparisons and BIT.
        case 0xC9: compare(a_, fetch()); break;
        case 0xC5: compare(a_, read(zero_page())); break;
        case 0xD5: compare(a_, read(zero_page_indexed(x_))); break;
        case 0xCD: compare(a_, read(absolute())); break;
        case 0xDD: compare(a_, read(absolute_indexed(x_, true))); break;
        case 0xD9: compare(a_, read(absolute_indexed(y_, true))); break;
        case 0xC1: compare(a_, read(indexed_indirect())); break;
        case 0xD1: compare(a_, read(indirect_indexed(true))); break;
        case 0xE0: compare(x_, fetch()); break;
        case 0xE4: compare(x_, read(zero_page())); break;
        case 0xEC: compare(x_, read(absolute())); break;
        case 0xC0: compare(y_, fetch()); break;
        case 0xC4: compare(y_, read(zero_page())); break;
        case 0xCC: compare(y_, read(absolute())); break;
        case 0x24: bit(read(zero_page())); break;
        case 0x2C: bit(read(absolute())); break;

        // Shifts, rotates, increments and decrements.
        case 0x0A: modify_a<&S::asl>(); break;
        case 0x06: modify<&S::asl>(zero_page()); break;
        case 0x16: modify<&S::asl>(zero_page_indexed(x_)); break;
        case 0x0E: modify<&S::asl>(absolute()); break;
        case 0x1E: modify<&S::asl>(absolute_indexed(x_, false)); break;
        case 0x4A: modify_a<&S::lsr>(); break;
        case 0x46: modify<&S::lsr>(zero_page()); break;
        case 0x56: modify<&S::lsr>(zero_page_indexed(x_)); break;
        case 0x4E: modify<&S::lsr>(absolute()); break;
        case 0x5E: modify<&S::lsr>(absolute_indexed(x_, false)); break;
        case 0x2A: modify_a<&S::rol>(); break;
        case 0x26: modify<&S::rol>(zero_page()); break;
        case 0x36: modify<&S::rol>(zero_page_indexed(x_)); break;
        case 0x2E: modify<&S::rol>(absolute()); break;
        case 0x3E: modify<&S::rol>(absolute_indexed(x_, false)); break;
        case 0x6A: modify_a<&S::ror>(); break;
        case 0x66: modify<&S::ror>(zero_page()); break;
        case 0x76: modify<&S::ror>(zero_page_indexed(x_)); break;
        case 0x6E: modify<&S::ror>(absolute()); break;
        case 0x7E: modify<&S::ror>(absolute_indexed(x_, false)); break;
        case 0xE6: modify<&S::inc>(zero_page()); break;
        case 0xF6: modify<&S::inc>(zero_page_indexed(x_)); break;
        case 0xEE: modify<&S::inc>(absolute()); break;
        case 0xFE: modify<&S::inc>(absolute_indexed(x_, false)); break;
        case 0xC6: modify<&S::dec>(zero_page()); break;
        case 0xD6: modify<&S::dec>(zero_page_indexed(x_)); break;
        case 0xCE: modify<&S::dec>(absolute()); break;
        case 0xDE: modify<&S::dec>(absolute_indexed(x_, false)); break;
        case 0xE8: idle(), x_ = inc(x_); break;
        case 0xCA: idle(), x_ = dec(x_); break;
        case 0xC8: idle(), y_ = inc(y_); break;
        case 0x88: idle(), y_ = dec(y_); break;

        // Transfers.
        case 0xAA: idle(), x_ = load(a_); break;
        case 0x8A: idle(), a_ = load(x_); break;
        case 0xA8: idle(), y_ = load(a_); break;
        case 0x98: idle(), a_ = load(y_); break;
        case 0xBA: idle(), x_ = load(s_); break;
        case 0x9A: idle(), s_ = x_; break;

        // Flags.
        case 0x18: flag_op(flag::C, false); break;
        case 0x38: flag_op(flag::C, true); break;
        case 0xD8: flag_op(flag::D, false); break;
        case 0xF8: flag_op(flag::D, true); break;
        case 0xB8: flag_op(flag::V, false); break;
        case 0x58: idle(), set_p_late(std::uint8_t(p_ & ~flag::I)); break;
        case 0x78: idle(), set_p_late(std::uint8_t(p_ | flag::I)); break;
        case 0xEA: idle(); break;

        // Stack.
        case 0x48: idle(), push(a_); break;
        case 0x08: idle(), push(p_ | flag::B | flag::U); break;
        case 0x68: idle(), peek_stack(), a_ = load(pull()); break;
        case 0x28: idle(), peek_stack(), set_p_late(pull()); break;

        // Branches: opcode bits 7-6 pick the flag, bit 5 the value that branches.
        case 0x10: branch(!(p_ & flag::N)); break;
        case 0x30: branch(p_ & flag::N); break;
        case 0x50: branch(!(p_ & flag::V)); break;
        case 0x70: branch(p_ & flag::V); break;
        case 0x90: branch(!(p_ & flag::C)); break;
        case 0xB0: branch(p_ & flag::C); break;
        case 0xD0: branch(!(p_ & flag::Z)); break;
        case 0xF0: branch(p_ & flag::Z); break;

        // Jumps, subroutines, interrupts.
        case 0x4C: {
            const std::uint8_t low = fetch();
            pc_ = std::uint16_t(low | read(pc_) << 8);
            break;
        }
        case 0x6C: {
            // The pointer's high byte comes from the same page: JMP ($10FF)
            // reads $10FF and $1000.
            const std::uint16_t pointer = fetch_word();
            const std::uint8_t low = read(pointer);
            const std::uint16_t high_at = std::uint16_t((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
            pc_ = std::uint16_t(low | read(high_at) << 8);
            break;
        }
        case 0x20: {
            // The return address pushed is that of JSR's last byte, which is
            // fetched only after the pushes.
            const std::uint8_t low = fetch();
            peek_stack();
            push(std::uint8_t(pc_ >> 8));
            push(std::uint8_t(pc_));
            pc_ = std::uint16_t(low | read(pc_) << 8);
            break;
        }
        case 0x60: {
            idle();
            peek_stack();
            const std::uint8_t low = pull();
            pc_ = std::uint16_t(low | pull() << 8);
            fetch();
            break;
        }
        case 0x40: {
            idle();
            peek_stack();
            // RTI sets I before the chip polls: no late change here.
            p_ = std::uint8_t((pull() & ~flag::B) | flag::U);
            const std::uint8_t low = pull();
            pc_ = std::uint16_t(low | pull() << 8);
            break;
        }
        case 0x00:
            // BRK skips the byte after it: the return address is BRK + 2.
            fetch();
            push(std::uint8_t(pc_ >> 8));
            push(std::uint8_t(pc_));
            push(p_ | flag::B | flag::U);
            enter(irq_vector);
            break;

        default:
            halt_opcode_ = opcode;
            return false;
    }
    // clang-format on
    return true;
}

}  // namespace detail

template <class Bus>
int step(Cpu& cpu, Bus& bus) {
    return detail::Stepper<Bus>(cpu, bus).run();
}

}  // namespace sim::m6502

#undef KESTREL_M6502_INLINE
