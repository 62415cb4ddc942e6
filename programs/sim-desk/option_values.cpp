/*
 * Turns the text of option values into numbers, lines, times and fault settings. Each reader takes
 * the whole text or returns nothing, and leaves the error message to its caller. Compound values
 * are split at colons, and the pieces go to the simpler readers, so a range or a spelling rule is
 * enforced in one place.
 */
#include "programs/sim-desk/option_values.h"

namespace sim {

namespace {

constexpr Nanos ns_per_ms = 1'000'000;
constexpr std::uint64_t max_stall_us = 10'000'000;

// The value of `c` as a digit in `base`, or -1. Letters are valued first and refused by the base:
// 'a' is 10, which passes for 16 but not for 10.
int digit_value(char c, unsigned base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < int(base) ? v : -1;
}

// `text` split at its first ':' (the second part empty and `has_second`
// false when there is none).
struct Fields {
    std::string_view first, second;
    bool has_second;
};
Fields split_at_colon(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, colon), text.substr(colon + 1), true};
}

}  // namespace

std::optional<std::uint64_t> read_number(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        // A bare "0x" ends up here too, as it is too short for the hex branch; "0" alone is one
        // character and goes on.
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = digit_value(c, base);
        if (digit < 0) return std::nullopt;
        // Tests before multiplying, so that `value` cannot wrap round. In decimal,
        // 1844674407370955161 may still take a 5, which gives the largest 64-bit value, but not a
        // 6.
        if (value > (UINT64_MAX - std::uint64_t(digit)) / base) return std::nullopt;
        value = value * base + std::uint64_t(digit);
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<Line> read_line_name(std::string_view text) {
    if (text == "atn") return Line::atn;
    if (text == "clk") return Line::clk;
    if (text == "data") return Line::data;
    return std::nullopt;
}

std::optional<Nanos> read_time_ms(std::string_view text) {
    const auto ms = read_number(text, 0, max_option_ms);
    if (!ms) return std::nullopt;
    // The longest time, a day, is 86,400,000 ms or 8.64e13 ns, far below the 64-bit limit.
    return *ms * ns_per_ms;
}

std::optional<TimingSetting> read_timing_setting(std::string_view text) {
    if (text == "typical") return TimingSetting::typical();
    if (text == "fast") return TimingSetting::fast();
    if (text == "slow") return TimingSetting::slow();
    const Fields f = split_at_colon(text);
    if (f.first != "random" || !f.has_second) return std::nullopt;
    // Any 64-bit seed will do, but "random:" with nothing after it is refused, since read_number
    // takes no empty text.
    const auto seed = read_number(f.second, 0, UINT64_MAX);
    if (!seed) return std::nullopt;
    return TimingSetting::random(*seed);
}

std::optional<StuckSetting> read_stuck(std::string_view text) {
    const auto line = read_line_name(text);
    if (!line) return std::nullopt;
    return StuckSetting{*line, 0};
}

std::optional<StuckSetting> read_stuck_at(std::string_view text) {
    const Fields f = split_at_colon(text);
    const auto line = read_line_name(f.first);
    // Only the first colon splits, so in "clk:5:6" the time would be "5:6", which read_number
    // refuses.
    const auto from = read_time_ms(f.second);
    if (!f.has_second || !line || !from) return std::nullopt;
    return StuckSetting{*line, *from};
}

std::optional<GlitchSetting> read_glitch(std::string_view text) {
    const Fields f = split_at_colon(text);
    const Fields g = split_at_colon(f.second);
    const auto line = read_line_name(f.first);
    const auto rate = read_number(g.first, 1, glitch_max_rate);
    // The seed is 1 only when the second colon is missing: "clk:50" gets seed 1, while "clk:50:"
    // has an empty seed and is refused.
    const auto seed = g.has_second ? read_number(g.second, 0, UINT64_MAX) : 1;
    if (!f.has_second || !line || !rate || !seed) return std::nullopt;
    return GlitchSetting{*line, std::uint32_t(*rate), *seed};
}

std::optional<Stall> read_stall(std::string_view text) {
    const Fields f = split_at_colon(text);
    const auto at = read_time_ms(f.first);
    const auto us = read_number(f.second, 1, max_stall_us);
    if (!f.has_second || !at || !us) return std::nullopt;
    // Both parts become nanoseconds: "20:1500" is a stall at 20,000,000 ns that lasts 1,500,000
    // ns.
    return Stall{*at, *us * 1000};
}

std::optional<std::uint32_t> read_factor_percent(std::string_view text) {
    // A decimal fraction: hex has no places, so only decimal digits here.
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view places =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // "2." and "1.234" are refused; ".5" fails further down, where its empty whole part is read.
    if ((dot != std::string_view::npos && places.empty()) || places.size() > 2) return std::nullopt;
    for (std::string_view part : {whole, places}) {
        for (char c : part) {
            if (digit_value(c, 10) < 0) return std::nullopt;
        }
    }
    const auto units = read_number(whole, 1, 100);
    if (!units) return std::nullopt;
    std::uint64_t hundredths = 0;
    // Always two rounds, so a missing place counts as 0: for "1.5" the hundredths go 5, then 50,
    // and the result is 150; "1.05" gives 105.
    for (std::size_t i = 0; i < 2; i++) {
        hundredths = hundredths * 10 + (i < places.size() ? std::uint64_t(places[i] - '0') : 0);
    }
    const std::uint64_t percent = *units * 100 + hundredths;
    // The whole part may be 100, so "100.01" gets this far as 10001 and is refused here.
    if (percent > 10000) return std::nullopt;
    return std::uint32_t(percent);
}

}  // namespace sim
