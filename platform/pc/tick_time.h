// Nanoseconds and the timer's input clock (1,193,182 Hz), both ways. The
// simulated PC keeps only its virtual nanoseconds and kestrel's real PC only
// the monotonic clock's, and each works out the tick when something asks
// for it; both conversions are exact.
#pragma once

#include <cstdint>

#include "platform/pc/pit8254.h"

namespace host {

constexpr std::uint64_t ns_per_second = 1000000000;
// A time that never comes (the largest nanosecond count).
constexpr std::uint64_t never_ns = UINT64_MAX;

// The timer's tick at `ns` nanoseconds from its start: floor(ns * pit_hz /
// 1e9), without overflowing for any `ns`. For the first 19.5 hours (2^46
// ns) one multiplication by 2^73 * pit_hz / 1e9, rounded up, and a shift
// give the same: pit_hz / 1e9 is 596,591 / 5e8, so ns * pit_hz / 1e9 is
// never closer than 1 / 5e8 below a whole tick, and the rounding adds
// 2.8e-23 a nanosecond, which stays under that up to 7.167e13 ns. Past it
// the product is first a tick ahead at 71,670,978,437,489 ns.
constexpr Ticks ticks_at(std::uint64_t ns) {
    if (ns < std::uint64_t(1) << 46) [[likely]] {
        constexpr unsigned __int128 ratio = 0x9c648b561b25dc6full;
        return Ticks(ns * ratio >> 73);
    }
    return ns / ns_per_second * pit_hz + ns % ns_per_second * pit_hz / ns_per_second;
}

// The first time at which the clock has reached tick `t`:
// ceil(t * 1e9 / pit_hz), so ticks_at(ns) >= t exactly when ns >= time_of_tick(t).
// `never_ns` for UINT64_MAX and for ticks beyond the range of a nanosecond count.
constexpr std::uint64_t time_of_tick(Ticks t) {
    const Ticks whole = t / pit_hz, part = t % pit_hz;
    if (whole >= never_ns / ns_per_second - 1) return never_ns;
    return whole * ns_per_second + (part * ns_per_second + pit_hz - 1) / pit_hz;
}

}  // namespace host
