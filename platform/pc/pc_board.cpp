#include "platform/pc/pc_board.h"

namespace host {

namespace {

// Port 0x61's bits 4 and 5 are inputs: a write does not set them.
constexpr std::uint8_t system_control_inputs = 0x30;

}  // namespace

PcBoard::PcBoard(const LptTable& lpt, std::uint8_t system_control)
    : lpt_(lpt), system_control_(std::uint8_t(system_control & ~system_control_inputs)) {
    // Channel 2's gate is bit 0 of port 0x61, from the start: a program that
    // finds it high must lower it before a gate pulse can start the one-shot.
    pit_.set_gate(2, system_control_ & 1, 0);
}

std::uint8_t PcBoard::read(std::uint16_t port, Ticks now) {
    if (port >= 0x40 && port <= 0x43) return pit_.read(port, now);
    if (port == 0x61) return system_control_value(now);
    return 0xFF;  // the keyboard controller's status is not modelled
}

std::uint8_t PcBoard::system_control_value(Ticks now) {
    // Bit 4 is the refresh request, which toggles with every refresh cycle
    // (timer channel 1 as the BIOS sets it, every 18 ticks, ~15 us); bit 5
    // is timer channel 2's output. The rest read back as written.
    constexpr Ticks refresh_ticks = 18;
    std::uint8_t v = system_control_;
    if ((now / refresh_ticks) & 1) v |= 0x10;
    if (pit_.output(2, now)) v |= 0x20;
    return v;
}

void PcBoard::write(std::uint16_t port, std::uint8_t value, Ticks now) {
    if (port >= 0x40 && port <= 0x43) {
        pit_.write(port, value, now);
    } else if (port == 0x61) {
        system_control_ = std::uint8_t(value & ~system_control_inputs);
        pit_.set_gate(2, value & 1, now);
    } else if (port == 0x64) {
        keyboard_commands_.push_back(value);
        if (value == 0xAD) keyboard_enabled_ = false;
        if (value == 0xAE) keyboard_enabled_ = true;
    }
}

std::uint16_t PcBoard::bios_word(std::uint16_t offset, Ticks now) const {
    if (offset >= 8 && offset < 16 && (offset & 1) == 0) return lpt_[(offset - 8) / 2];
    const std::uint64_t bios_ticks = std::uint64_t(now) >> 16;
    if (offset == 0x6C) return std::uint16_t(bios_ticks);
    if (offset == 0x6E) return std::uint16_t(bios_ticks >> 16);
    return 0;
}

}  // namespace host
