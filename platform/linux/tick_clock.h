// Timer input-clock ticks (1,193,182 Hz) since a start, from a nanosecond
// clock: the monotonic clock in kestrel, a hand-set one in tests.
#pragma once

#include <cstdint>

#include "platform/pc/pit8254.h"

namespace realpc {

class NanosecondClock {
  public:
    virtual ~NanosecondClock() = default;
    // Never goes backwards.
    virtual std::uint64_t now_ns() = 0;
};

// CLOCK_MONOTONIC: unaffected by changes to the time of day.
NanosecondClock& monotonic_clock();

// Whole ticks in `ns` nanoseconds, rounded down, without overflow for any
// run time a program can have.
constexpr host::Ticks ticks_in(std::uint64_t ns) {
    constexpr std::uint64_t second = 1000000000;
    return ns / second * host::pit_hz + ns % second * host::pit_hz / second;
}

}  // namespace realpc
