// The small pieces of text that fault settings are written in, as
// kestrel-sim's options give them: a line name, a whole number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "drive/bus/bus.h"

namespace sim {

// "atn", "clk" or "data" (the three lines a device can hold).
std::optional<Line> parse_line_name(std::string_view text);
// Decimal digits only, within [low, high].
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t low,
                                         std::uint64_t high);

// The longest virtual time a fault setting names: a day.
constexpr std::uint64_t max_fault_ms = 86'400'000;
constexpr Nanos ns_per_ms = 1'000'000;

}  // namespace sim
