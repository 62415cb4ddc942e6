/*
 * Turns fault-setting text into values by exact match; anything else yields nullopt, never a
 * default.
 */
#include "drive/faults/fault_text.h"

namespace sim {

std::optional<Line> parse_line_name(std::string_view text) {
    if (text == "atn") return Line::atn;
    if (text == "clk") return Line::clk;
    if (text == "data") return Line::data;
    return std::nullopt;
}

std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
    // Empty text would skip the loop and count as 0 when low is 0.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = std::uint64_t(c - '0');
        // Tested before multiplying, since unsigned arithmetic wraps silently and a wrapped value
        // could land in range.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;  // would overflow
        value = value * 10 + digit;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace sim
