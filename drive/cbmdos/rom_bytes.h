// The drive's ROM as far as this model has it: the bytes by which a
// program tells a 1541 with DOS 2.6 (ROM 901229-05), and nothing else. The
// drive's board holds them (its CPU reads the vectors there).
#pragma once

#include <cstdint>

#include "drive/board/drive_memory.h"

namespace sim {

// The first ROM address; below it lie RAM and the two VIAs.
constexpr std::uint16_t rom_start = board::rom_base;

// A ROM byte as an M-R reads it: the documented ones as the ROM holds them
// ($C000, $E5B6-$E5C7, $FFFA-$FFFF); choice: every other ROM address reads
// 0, as this model documents its own.
using board::rom_byte;

}  // namespace sim
