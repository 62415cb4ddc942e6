// The simulated PC's one clock is virtual time in nanoseconds; the timer's
// input clock (1,193,182 Hz) is a pure function of it. Both conversions are
// exact, so the machine keeps only the nanoseconds and works out the tick
// when something asks for it.
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"
#include "platform/pc/pit8254.h"

namespace sim {

constexpr std::uint64_t ns_per_second = 1000000000;

// The timer's tick at virtual time `ns`: floor(ns * pit_hz / 1e9), without
// overflowing for any `ns`. For the first 19.5 hours of virtual time (2^46
// ns) one multiplication by 2^73 * pit_hz / 1e9, rounded up, and a shift
// give the same: pit_hz / 1e9 is 596,591 / 5e8, so ns * pit_hz / 1e9 is
// never closer than 1 / 5e8 below a whole tick, and the rounding adds
// 2.8e-23 a nanosecond, which stays under that up to 7.167e13 ns. Past it
// the product is first a tick ahead at 71,670,978,437,489 ns.
constexpr host::Ticks ticks_at(Nanos ns) {
    if (ns < Nanos(1) << 46) [[likely]] {
        constexpr unsigned __int128 ratio = 0x9c648b561b25dc6full;
        return host::Ticks(ns * ratio >> 73);
    }
    return ns / ns_per_second * host::pit_hz + ns % ns_per_second * host::pit_hz / ns_per_second;
}

// The first virtual time at which the clock has reached tick `t`:
// ceil(t * 1e9 / pit_hz), so ticks_at(ns) >= t exactly when ns >= time_of_tick(t).
// `never` for UINT64_MAX and for ticks beyond the range of Nanos.
constexpr Nanos time_of_tick(host::Ticks t) {
    const host::Ticks whole = t / host::pit_hz, part = t % host::pit_hz;
    if (whole >= never / ns_per_second - 1) return never;
    return whole * ns_per_second + (part * ns_per_second + host::pit_hz - 1) / host::pit_hz;
}

}  // namespace sim
