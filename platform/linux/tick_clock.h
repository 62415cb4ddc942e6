// The nanosecond clock that kestrel's timer runs on (host::ticks_at turns it
// into the timer's ticks): the monotonic clock in kestrel, a hand-set one in
// tests.
#pragma once

#include <cstdint>

namespace realpc {

class NanosecondClock {
  public:
    virtual ~NanosecondClock() = default;
    // Never goes backwards.
    virtual std::uint64_t now_ns() = 0;
};

// CLOCK_MONOTONIC: unaffected by changes to the time of day.
NanosecondClock& monotonic_clock();

}  // namespace realpc
