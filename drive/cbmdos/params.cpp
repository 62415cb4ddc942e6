#include "drive/cbmdos/params.h"

#include <cstdint>

namespace sim {

std::optional<BlockParams> parse_block_params(std::string_view command) {
    BlockParams p;
    const auto colon = command.find(':');
    std::size_t pos = colon != std::string_view::npos ? colon + 1 : 3;
    auto is_digit = [](char c) { return (std::uint8_t(c) & 0xF0) == 0x30; };
    while (pos < command.size()) {
        const char c = command[pos];
        if (c == ' ' || c == ',' || c == 0x1D) {
            ++pos;
            continue;
        }
        // Measured: a character that cannot start a number ends the
        // parameters ("U1 5 0 1 A" reads 1/0).
        if (!is_digit(c)) break;
        if (p.count == 4) return std::nullopt;
        // The last three digits, each worth up to 15: hundreds, tens, ones.
        std::array<int, 3> digits{};
        for (; pos < command.size() && is_digit(command[pos]); ++pos)
            digits = {digits[1], digits[2], command[pos] & 0x0F};
        p.values[std::size_t(p.count++)] = digits[0] * 100 + digits[1] * 10 + digits[2];
        ++pos;  // the character that ended the number
    }
    return p;
}

}  // namespace sim
