// A tiny 6502 assembler for test programs: one method a mnemonic and
// addressing mode (the ones tests use), labels for branches and jumps.
//
//     Asm a(0x0500);
//     a.lda_imm(0x02).sta_abs(0x1800);   // pull DATA
//     a.label("wait").bit_abs(0x1800).bpl("wait");
//     a.rts();
//     upload(0x0500, a.bytes());
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Each mnemonic method appends its bytes to code_ and returns the object, so calls chain in
// program order. A reference to a label leaves zero bytes and a Fixup, which bytes() fills in once
// the labels are known. An instruction's size is settled as it is appended, so label addresses
// need no second pass.
class Asm {
  public:
    explicit Asm(std::uint16_t origin) : origin_(origin) {}

    // The address the next byte will get: origin 0x0500 with 3 bytes appended gives 0x0503. It is
    // cut to 16 bits, so it wraps past 0xFFFF.
    std::uint16_t here() const { return std::uint16_t(origin_ + code_.size()); }
    // Defining a name again replaces its address, and references made earlier follow it too, since
    // they are resolved only in bytes().
    Asm& label(const std::string& name) {
        labels_[name] = here();
        return *this;
    }
    // The label must already be defined, or at() throws std::out_of_range; a jump may name a later
    // one.
    std::uint16_t address_of(const std::string& name) const { return labels_.at(name); }

    // Raw bytes.
    Asm& byte(std::uint8_t b) {
        code_.push_back(b);
        return *this;
    }

    // Implied.
    Asm& rts() { return byte(0x60); }
    Asm& rti() { return byte(0x40); }
    Asm& sei() { return byte(0x78); }
    Asm& cli() { return byte(0x58); }
    Asm& clv() { return byte(0xB8); }
    Asm& clc() { return byte(0x18); }
    Asm& sec() { return byte(0x38); }
    Asm& nop() { return byte(0xEA); }
    Asm& inx() { return byte(0xE8); }
    Asm& iny() { return byte(0xC8); }
    Asm& dex() { return byte(0xCA); }
    Asm& dey() { return byte(0x88); }
    Asm& tax() { return byte(0xAA); }
    Asm& tsx() { return byte(0xBA); }
    Asm& txs() { return byte(0x9A); }
    Asm& txa() { return byte(0x8A); }
    Asm& tay() { return byte(0xA8); }
    Asm& tya() { return byte(0x98); }
    Asm& pha() { return byte(0x48); }
    Asm& pla() { return byte(0x68); }
    Asm& php() { return byte(0x08); }
    Asm& plp() { return byte(0x28); }
    Asm& asl_a() { return byte(0x0A); }
    Asm& lsr_a() { return byte(0x4A); }
    Asm& rol_a() { return byte(0x2A); }
    Asm& ror_a() { return byte(0x6A); }

    // Immediate.
    Asm& lda_imm(std::uint8_t v) { return op(0xA9, v); }
    Asm& ldx_imm(std::uint8_t v) { return op(0xA2, v); }
    Asm& ldy_imm(std::uint8_t v) { return op(0xA0, v); }
    Asm& and_imm(std::uint8_t v) { return op(0x29, v); }
    Asm& ora_imm(std::uint8_t v) { return op(0x09, v); }
    Asm& eor_imm(std::uint8_t v) { return op(0x49, v); }
    Asm& cmp_imm(std::uint8_t v) { return op(0xC9, v); }
    Asm& cpx_imm(std::uint8_t v) { return op(0xE0, v); }
    Asm& cpy_imm(std::uint8_t v) { return op(0xC0, v); }
    // Adds the carry too, so clc() comes first for a plain sum: in binary mode with A at 0x10,
    // adc_imm(0x01) gives 0x11 after clc() but 0x12 after sec().
    Asm& adc_imm(std::uint8_t v) { return op(0x69, v); }

    // Zero page and absolute (zero page when the address fits).
    Asm& lda(std::uint16_t a) { return mem(0xA5, 0xAD, a); }
    Asm& ldx(std::uint16_t a) { return mem(0xA6, 0xAE, a); }
    Asm& ldy(std::uint16_t a) { return mem(0xA4, 0xAC, a); }
    Asm& sta(std::uint16_t a) { return mem(0x85, 0x8D, a); }
    Asm& stx(std::uint16_t a) { return mem(0x86, 0x8E, a); }
    Asm& sty(std::uint16_t a) { return mem(0x84, 0x8C, a); }
    // Copies bits 7 and 6 of the memory byte to N and V, so bpl/bmi and bvc/bvs can test them with
    // A unchanged.
    Asm& bit(std::uint16_t a) { return mem(0x24, 0x2C, a); }
    // The underscore is needed because "and" is an operator word in C++.
    Asm& and_(std::uint16_t a) { return mem(0x25, 0x2D, a); }
    Asm& ora(std::uint16_t a) { return mem(0x05, 0x0D, a); }
    Asm& eor(std::uint16_t a) { return mem(0x45, 0x4D, a); }
    Asm& cmp(std::uint16_t a) { return mem(0xC5, 0xCD, a); }
    Asm& inc(std::uint16_t a) { return mem(0xE6, 0xEE, a); }
    Asm& dec(std::uint16_t a) { return mem(0xC6, 0xCE, a); }
    Asm& adc(std::uint16_t a) { return mem(0x65, 0x6D, a); }
    // A clear carry takes one more away, so sec() comes first for a plain difference.
    Asm& sbc_imm(std::uint8_t v) { return op(0xE9, v); }
    Asm& lsr(std::uint16_t a) { return mem(0x46, 0x4E, a); }
    Asm& asl(std::uint16_t a) { return mem(0x06, 0x0E, a); }
    // Indexed by X or Y, absolute.
    Asm& sta_x(std::uint16_t a) { return op16(0x9D, a); }
    // Three bytes even for an address under 0x100, unlike mem(): sta_y(0x10) emits 99 10 00.
    Asm& sta_y(std::uint16_t a) { return op16(0x99, a); }
    Asm& lda_x(std::uint16_t a) { return op16(0xBD, a); }
    Asm& lda_y(std::uint16_t a) { return op16(0xB9, a); }

    // Jumps and branches to a label (defined before or after).
    Asm& jmp(const std::string& to) { return fixup16(0x4C, to); }
    Asm& jsr(const std::string& to) { return fixup16(0x20, to); }
    Asm& jmp_abs(std::uint16_t a) { return op16(0x4C, a); }
    Asm& jmp_ind(std::uint16_t a) { return op16(0x6C, a); }
    Asm& jsr_abs(std::uint16_t a) { return op16(0x20, a); }
    Asm& bpl(const std::string& to) { return branch(0x10, to); }
    Asm& bmi(const std::string& to) { return branch(0x30, to); }
    Asm& bvc(const std::string& to) { return branch(0x50, to); }
    Asm& bvs(const std::string& to) { return branch(0x70, to); }
    Asm& bcc(const std::string& to) { return branch(0x90, to); }
    Asm& bcs(const std::string& to) { return branch(0xB0, to); }
    Asm& bne(const std::string& to) { return branch(0xD0, to); }
    Asm& beq(const std::string& to) { return branch(0xF0, to); }

    // The program, every label resolved.
    std::vector<std::uint8_t> bytes() const {
        // Patches a copy, so bytes() can be called again after more code or labels are added.
        std::vector<std::uint8_t> out = code_;
        for (const Fixup& f : fixups_) {
            const auto it = labels_.find(f.label);
            if (it == labels_.end()) throw std::logic_error("no label " + f.label);
            if (f.relative) {
                // A branch counts from the byte after its operand. With a label at origin 0x0500,
                // then bit(0x1800) and a bpl back to the label, the operand is at index 4, so the
                // offset is 0x0500 - 0x0505 = -5, stored as 0xFB.
                const int offset = int(it->second) - int(origin_ + f.at + 1);
                if (offset < -128 || offset > 127) throw std::logic_error("branch too far");
                out[f.at] = std::uint8_t(offset);
            } else {
                out[f.at] = std::uint8_t(it->second);
                out[f.at + 1] = std::uint8_t(it->second >> 8);
            }
        }
        return out;
    }

  private:
    struct Fixup {
        // Index into code_ of the operand's first byte, not an address; bytes() adds origin_ for a
        // relative one.
        std::size_t at;
        std::string label;
        bool relative;
    };
    Asm& op(std::uint8_t opcode, std::uint8_t operand) { return byte(opcode).byte(operand); }
    Asm& op16(std::uint8_t opcode, std::uint16_t a) {
        return byte(opcode).byte(std::uint8_t(a)).byte(std::uint8_t(a >> 8));
    }
    // The address picks the length: 0x00FF takes the two-byte form, 0x0100 the three-byte one, and
    // the code after it moves accordingly.
    Asm& mem(std::uint8_t zero_page, std::uint8_t absolute, std::uint16_t a) {
        return a < 0x100 ? op(zero_page, std::uint8_t(a)) : op16(absolute, a);
    }
    Asm& branch(std::uint8_t opcode, const std::string& to) {
        byte(opcode);
        // Recorded after the opcode is appended, so the size is the index of the placeholder byte
        // that follows.
        fixups_.push_back({code_.size(), to, true});
        return byte(0);
    }
    Asm& fixup16(std::uint8_t opcode, const std::string& to) {
        byte(opcode);
        fixups_.push_back({code_.size(), to, false});
        return byte(0).byte(0);
    }

    std::uint16_t origin_;
    std::vector<std::uint8_t> code_;
    std::map<std::string, std::uint16_t> labels_;
    std::vector<Fixup> fixups_;
};

}  // namespace test
