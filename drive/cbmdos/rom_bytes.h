// The drive's ROM as far as this model has it: the bytes by which a
// program tells a 1541 with DOS 2.6 (ROM 901229-05), and nothing else.
#pragma once

#include <cstdint>

namespace sim {

// The first ROM address; below it lie RAM and the two VIAs.
constexpr std::uint16_t rom_start = 0xC000;

// A ROM byte as an M-R reads it: the documented ones as the ROM holds them
// ($C000, $E5B6-$E5C7, $FFFA-$FFFF); choice: every other ROM address reads
// 0, as this model documents its own.
std::uint8_t rom_byte(std::uint16_t address);

}  // namespace sim
