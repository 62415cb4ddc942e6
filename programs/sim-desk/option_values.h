// The values that the simulated builds' options are written in, read into
// the typed settings that the PC and the drive take. Every number goes
// through read_number, so one rule holds for all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "drive/bus/bus.h"
#include "drive/engine/drive_timing.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "platform/sim/stall_plan.h"

namespace sim {

// A whole number within [low, high]: decimal digits, or hex digits after
// "0x" (or "0X"). Nothing else: no sign, no blank, no leading zero before a
// decimal digit (it might be meant as octal), nothing past the digits, and
// no value beyond 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text, std::uint64_t low,
                                         std::uint64_t high);

// "atn", "clk" or "data": the three lines a device can hold.
std::optional<Line> read_line_name(std::string_view text);

// The longest virtual time an option names: a day, in milliseconds.
constexpr std::uint64_t max_option_ms = 86'400'000;

// "MS": a virtual time in milliseconds, 0 to a day.
std::optional<Nanos> read_time_ms(std::string_view text);
// "typical", "fast", "slow" or "random:SEED".
std::optional<TimingSetting> read_timing_setting(std::string_view text);
// "LINE": held from the start; "LINE:MS": held from MS on.
std::optional<StuckSetting> read_stuck(std::string_view text);
std::optional<StuckSetting> read_stuck_at(std::string_view text);
// "LINE:PER_SECOND" or "LINE:PER_SECOND:SEED"; PER_SECOND 1 to glitch_max_rate.
std::optional<GlitchSetting> read_glitch(std::string_view text);
// "MS:US": at MS milliseconds, for US microseconds (1 us to 10 s).
std::optional<Stall> read_stall(std::string_view text);
// "FACTOR": decimal digits with up to two places after a point, 1 to 100;
// in percent (1.5 is 150).
std::optional<std::uint32_t> read_factor_percent(std::string_view text);

}  // namespace sim
