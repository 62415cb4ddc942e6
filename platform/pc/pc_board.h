// The PC's main board as the program reaches it: the 8254 timer (ports
// 0x40-0x43), the system control port 0x61, the keyboard controller's
// command port 0x64 and the BIOS data area's table of parallel ports. The
// simulated PC and kestrel's real PC each put their parallel ports beside
// it and give it the timer's tick on every access: from virtual time in the
// one, from the monotonic clock in the other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/pit8254.h"

namespace host {

// Base addresses of LPT1 to LPT4 as the BIOS data area lists them (0 = none).
using LptTable = std::array<std::uint16_t, 4>;
// The BIOS data area's table at 0040:0008: four 16-bit words.
static_assert(sizeof(LptTable) == 8);

class PcBoard {
  public:
    // The timer as the BIOS leaves it (see Pit8254), port 0x61 at
    // `system_control`, the keyboard on.
    PcBoard(const LptTable& lpt, std::uint8_t system_control);

    // Whether `port` is one of the board's.
    static constexpr bool serves(std::uint16_t port) {
        return (port >= 0x40 && port <= 0x43) || port == 0x61 || port == 0x64;
    }
    // One access to a port the board serves, at tick `now` (never going back).
    std::uint8_t read(std::uint16_t port, Ticks now);
    void write(std::uint16_t port, std::uint8_t value, Ticks now);
    // A 16-bit word of the BIOS data area at tick `now`: the LPT table at
    // 0040:0008, and the timer interrupt's tick count at 006C/006E (one per
    // 65,536 timer ticks, counted from the board's start); everything else
    // reads 0.
    std::uint16_t bios_word(std::uint16_t offset, Ticks now) const;

    Pit8254& pit() { return pit_; }
    // Port 0x61 as written (its input bits 4 and 5 read 0 here).
    std::uint8_t system_control() const { return system_control_; }
    // Every command written to the keyboard controller, in order, for tests;
    // whether the keyboard is on after them (0xAD switches it off, 0xAE on).
    const std::vector<std::uint8_t>& keyboard_commands() const { return keyboard_commands_; }
    bool keyboard_enabled() const { return keyboard_enabled_; }

  private:
    std::uint8_t system_control_value(Ticks now);  // port 0x61 as read

    Pit8254 pit_;
    LptTable lpt_;
    std::uint8_t system_control_;
    bool keyboard_enabled_ = true;
    std::vector<std::uint8_t> keyboard_commands_;
};

}  // namespace host
