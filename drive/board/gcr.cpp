/*
 * Turns sector bytes into the disk's 5-bit group code and back, and builds the blocks to be
 * encoded. Both directions work on 40-bit groups and silently drop an incomplete last one. The
 * builders return multiples of 4 bytes, so nothing of theirs is lost.
 */
#include "drive/board/gcr.h"

namespace sim::board {

namespace {

// The nibble of each 5-bit code, or -1.
constexpr std::array<std::int8_t, 32> nibble_of = [] {
    std::array<std::int8_t, 32> n{};
    n.fill(-1);
    for (int i = 0; i < 16; ++i) n[gcr_code[std::size_t(i)]] = std::int8_t(i);
    return n;
}();

}  // namespace

void gcr_encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    for (std::size_t group = 0; group + 4 <= bytes.size(); group += 4) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint8_t b = bytes[group + i];
            // Ten bits a byte: $08 gives codes 01010 and 01001, so an encoded header starts with
            // $52.
            bits = bits << 10 | std::uint64_t(gcr_code[b >> 4]) << 5 | gcr_code[b & 0x0F];
        }
        for (int i = 4; i >= 0; --i) out.push_back(std::uint8_t(bits >> (8 * i)));
    }
}

std::optional<std::vector<std::uint8_t>> gcr_decode(std::span<const std::uint8_t> gcr) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t group = 0; group + 5 <= gcr.size(); group += 5) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 5; ++i) bits = bits << 8 | gcr[group + i];
        for (int k = 0; k < 4; ++k) {
            // Shifts run from 35 and 30 for the first byte to 5 and 0 for the fourth.
            const int high = nibble_of[(bits >> (35 - 10 * k)) & 0x1F];
            const int low = nibble_of[(bits >> (30 - 10 * k)) & 0x1F];
            // One bad code discards the groups already decoded too.
            if (high < 0 || low < 0) return std::nullopt;
            bytes.push_back(std::uint8_t(high << 4 | low));
        }
    }
    return bytes;
}

std::array<std::uint8_t, 8> header_block(int track, int sector, std::uint8_t id1,
                                         std::uint8_t id2) {
    const auto t = std::uint8_t(track), s = std::uint8_t(sector);
    // record_header reads these bytes by index, so their order must stay.
    return {0x08, std::uint8_t(s ^ t ^ id2 ^ id1), s, t, id2, id1, 0x0F, 0x0F};
}

std::array<std::uint8_t, 260> data_block(std::span<const std::uint8_t, 256> data) {
    // Zero-filling supplies the last two bytes, completing 65 groups.
    std::array<std::uint8_t, 260> block{};
    block[0] = 0x07;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        block[i + 1] = data[i];
        sum ^= data[i];
    }
    block[257] = sum;
    return block;
}

}  // namespace sim::board
