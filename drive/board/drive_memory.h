// The drive's address space as the 6502 and the memory commands (M-W, M-R,
// M-E) see it: 2 KB of RAM at $0000-$07FF, VIA1 at $1800 (the serial bus),
// VIA2 at $1C00 (the disk), the ROM at $C000-$FFFF. The DOS's buffers are
// pages of that RAM: buffer n at $0300 + $100 n.
//
// There is no ROM image: a read of ROM space gives the few bytes the
// drive's DOS 2.6 ROM is known by (the checksum byte, the DOS's name in its
// message table, the vectors) and 0 elsewhere. Nothing answers at
// $0800-$17FF and $2000-$BFFF: a read gives 0.
#pragma once

#include <array>
#include <cstdint>

namespace sim::board {

constexpr std::size_t ram_size = 0x0800;
using DriveRam = std::array<std::uint8_t, ram_size>;

constexpr std::uint16_t via1_base = 0x1800;  // $1800-$1BFF, 16 registers repeated
constexpr std::uint16_t via2_base = 0x1C00;  // $1C00-$1FFF
constexpr std::uint16_t rom_base = 0xC000;

constexpr std::uint16_t buffer_address(int buffer) {
    return std::uint16_t(0x0300 + 0x100 * buffer);
}

// RAM the firmware and the model share.
namespace ram {
constexpr std::uint16_t job_codes = 0x00;         // $00-$04: a job code a slot
constexpr std::uint16_t job_track = 0x06;         // $06 + 2n: track of slot n; $07 + 2n its sector
constexpr int job_slots = 5;                      // slot 5's buffer ($0800) is not RAM
constexpr std::uint16_t disk_id = 0x12;           // $12/$13: the ID jobs compare against
constexpr std::uint16_t last_header = 0x16;       // $16-$1A: ID1, ID2, track, sector, checksum
constexpr std::uint16_t drive_state = 0x20;       // motor and head, see job_loop.h
constexpr std::uint16_t head_track = 0x22;        // the track the firmware believes the head is on
constexpr std::uint16_t atn_pending = 0x7C;       // set by the ATN interrupt
constexpr std::uint16_t command_buffer = 0x0200;  // $0200-$0229: the command's bytes
constexpr std::size_t command_buffer_size = 42;
constexpr std::uint16_t gcr_overflow = 0x01BA;  // $01BA-$01FF: a read job's last GCR bytes
}  // namespace ram

// The firmware's entry points the board knows (the vectors' targets, and
// where M-E code returns to).
namespace rom {
constexpr std::uint16_t irq_handler = 0xFE67;
constexpr std::uint16_t reset_entry = 0xEAA0;
// The model's own: the address the DOS's call of M-E code returns to
// (RTS from code lands here, in the command loop of the ROM).
constexpr std::uint16_t code_return = 0xC100;
}  // namespace rom

// A byte of ROM space as the model documents it.
std::uint8_t rom_byte(std::uint16_t address);

}  // namespace sim::board
