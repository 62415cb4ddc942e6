// The drive's group code: every 4-bit nibble written as 5 bits, so that no
// more than two zeros follow each other on the disk and ten ones in a row
// (a sync mark) never occur in data. 4 bytes become 5 bytes on the disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim::board {

// The 5-bit code of each nibble.
constexpr std::array<std::uint8_t, 16> gcr_code = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                                   0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};

// Appends the code of `bytes` (a multiple of 4 long) to `out`: each byte's
// high nibble first, most significant bit first.
void gcr_encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

// The bytes of `gcr` (a multiple of 5 long); none if a 5-bit group is no
// code of a nibble.
std::optional<std::vector<std::uint8_t>> gcr_decode(std::span<const std::uint8_t> gcr);

// What a sector's two blocks hold before they are encoded.
// Header: $08, checksum (sector ^ track ^ id2 ^ id1), sector, track, id2,
// id1, $0F, $0F. `id1` is the first character of the disk's ID.
std::array<std::uint8_t, 8> header_block(int track, int sector, std::uint8_t id1, std::uint8_t id2);
// Data: $07, the 256 bytes, their XOR, $00, $00.
std::array<std::uint8_t, 260> data_block(std::span<const std::uint8_t, 256> data);

constexpr std::size_t header_gcr_size = 10;
constexpr std::size_t data_gcr_size = 325;

}  // namespace sim::board
