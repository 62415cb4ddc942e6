// The BIOS's table of parallel port base addresses (LPT1 to LPT4), made
// from the kernel's list of the parallel ports it found. The BIOS often
// misses PCI and PCIe cards; the kernel lists each one as parportN with its
// base address in parportN/base-addr ("888\t1912\n": base, then the ECP
// registers' base, in decimal). LPT1 is parport0, LPT2 parport1, and so on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc_board.h"

namespace realpc {

using host::LptTable;

// Where the kernel lists its parallel ports.
inline const char* const kernel_parport_dir = "/proc/sys/dev/parport";

// Reads `dir`/parport0 to parport3. A port that is missing, unreadable, or
// whose base is not a number from 1 to 0xFFFC (room for base + 2) gives 0.
LptTable read_lpt_table(const std::string& dir);

// The base address from the text of a base-addr file, or 0.
std::uint16_t parse_base_addr(const std::string& text);

}  // namespace realpc
