#include "platform/linux/real_pc.h"

namespace realpc {

RealPc::RealPc(IoRegisters& registers, NanosecondClock& clock, std::uint16_t cable_base,
               const LptTable& lpt, std::uint64_t access_ns)
    : registers_(registers),
      clock_(clock),
      cable_base_(cable_base),
      lpt_(lpt),
      start_ns_(clock.now_ns()),
      access_ns_(access_ns),
      next_access_ns_(start_ns_) {}

std::uint8_t RealPc::read_other(std::uint16_t port) {
    switch (port) {
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            return pit_.read(port, now());
        case 0x61:
            now();  // an access of its own length
            return system_control_;
        default:
            return 0xFF;  // nothing of ours there: as an empty ISA address reads
    }
}

void RealPc::write_other(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            pit_.write(port, value, now());
            return;
        case 0x61:
            system_control_ = value;
            pit_.set_gate(2, value & 1, now());
            return;
        case 0x64:
            now();
            keyboard_commands_++;
            last_keyboard_command_ = value;
            return;
        default:
            return;  // never to the hardware: it was not granted, and is not ours
    }
}

std::uint16_t RealPc::bios_word(std::uint16_t offset) const {
    // The LPT table at 0040:0008, and the BIOS's count of timer interrupts
    // (one per 65,536 timer ticks) at 006C/006E, counted from the start.
    if (offset >= 8 && offset < 16 && (offset & 1) == 0) return lpt_[(offset - 8) / 2];
    if (offset == 0x6C || offset == 0x6E) {
        const std::uint64_t bios_ticks = ticks_in(clock_.now_ns() - start_ns_) >> 16;
        return std::uint16_t(offset == 0x6C ? bios_ticks : bios_ticks >> 16);
    }
    return 0;
}

}  // namespace realpc
