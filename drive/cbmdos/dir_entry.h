// A directory entry's bytes, as the DOS writes them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "drive/cbmdos/bam.h"

namespace sim {

constexpr std::size_t dir_entry_size = 32;
constexpr int dir_slots = 8;

// Offsets inside an entry (0-1 are the sector's link, in slot 0 only).
namespace entry_at {
constexpr std::size_t type = 2;
constexpr std::size_t track = 3;
constexpr std::size_t sector = 4;
constexpr std::size_t name = 5;
constexpr std::size_t side_track = 0x15;  // a relative file's side sectors
constexpr std::size_t side_sector = 0x16;
constexpr std::size_t replace_track = 0x1C;  // the new chain during @-replace
constexpr std::size_t replace_sector = 0x1D;
constexpr std::size_t blocks = 0x1E;  // low byte first
}  // namespace entry_at

// Type byte bits (the type itself in bits 0-3).
constexpr std::uint8_t type_closed = 0x80;
constexpr std::uint8_t type_locked = 0x40;
constexpr std::uint8_t type_replacing = 0x20;
constexpr std::uint8_t type_nibble = 0x0F;
constexpr std::uint8_t type_relative = 4;

inline std::span<std::uint8_t, dir_entry_size> entry_in(Buffer& sector, int slot) {
    return std::span(sector).subspan(std::size_t(slot) * dir_entry_size).first<dir_entry_size>();
}

// A name field: the name's bytes cut to 16, padded with $A0.
void put_entry_name(std::span<std::uint8_t, dir_entry_size> entry, std::string_view name);
inline std::span<const std::uint8_t, 16> entry_name(
    std::span<const std::uint8_t, dir_entry_size> e) {
    return e.subspan<entry_at::name, 16>();
}
inline void put_entry_blocks(std::span<std::uint8_t, dir_entry_size> entry, int blocks) {
    entry[entry_at::blocks] = std::uint8_t(blocks);
    entry[entry_at::blocks + 1] = std::uint8_t(blocks >> 8);
}

}  // namespace sim
