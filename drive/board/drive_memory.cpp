#include "drive/board/drive_memory.h"

namespace sim::board {

namespace {

// Message 73's number and text in the DOS's message table, bit 7 set on
// the first and last characters: "CBM DOS V2.6 1541".
constexpr std::uint16_t dos_name_at = 0xE5B6;
constexpr std::array<std::uint8_t, 18> dos_name = {0x73, 0xC3, 0x42, 0x4D, 0x20, 0x44,
                                                   0x4F, 0x53, 0x20, 0x56, 0x32, 0x2E,
                                                   0x36, 0x20, 0x31, 0x35, 0x34, 0xB1};
// NMI $FF01, RESET $EAA0, IRQ $FE67.
constexpr std::uint16_t vectors_at = 0xFFFA;
constexpr std::array<std::uint8_t, 6> vectors = {0x01, 0xFF, 0xA0, 0xEA, 0x67, 0xFE};
// The ROM's checksum adjust byte.
constexpr std::uint8_t checksum_byte = 0x97;

}  // namespace

std::uint8_t rom_byte(std::uint16_t address) {
    if (address == rom_base) return checksum_byte;
    if (address >= dos_name_at && address < dos_name_at + dos_name.size())
        return dos_name[address - dos_name_at];
    if (address >= vectors_at) return vectors[address - vectors_at];
    return 0;
}

}  // namespace sim::board
