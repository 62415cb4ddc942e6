#include "drive/board/drive_memory.h"

namespace sim::board {

namespace {

struct RomRun {
    std::uint16_t address;
    std::array<std::uint8_t, 18> bytes;
    std::uint8_t count;
};

// From the firmware: its checksum adjust byte; message 73's number and text
// "CBM DOS V2.6 1541" with bit 7 set on its first and last characters; the
// NMI, RESET and IRQ vectors ($FF01, $EAA0, $FE67).
constexpr RomRun documented[] = {
    {0xC000, {0x97}, 1},
    {0xE5B6,
     {0x73, 0xC3, 0x42, 0x4D, 0x20, 0x44, 0x4F, 0x53, 0x20, 0x56, 0x32, 0x2E, 0x36, 0x20, 0x31,
      0x35, 0x34, 0xB1},
     18},
    {0xFFFA, {0x01, 0xFF, 0xA0, 0xEA, 0x67, 0xFE}, 6},
};

}  // namespace

std::uint8_t rom_byte(std::uint16_t address) {
    for (const RomRun& run : documented) {
        const unsigned offset = unsigned(address) - run.address;
        if (address >= run.address && offset < run.count) return run.bytes[offset];
    }
    return 0;
}

}  // namespace sim::board
