/*
 * Gives nanoseconds from CLOCK_MONOTONIC, which setting the system's date does not move, through
 * one shared object made on first use.
 */
#include <time.h>

#include "platform/linux/tick_clock.h"

namespace realpc {
namespace {

class MonotonicClock final : public NanosecondClock {
  public:
    std::uint64_t now_ns() override {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        // Widened before multiplying: 5 s and 7 ns give 5,000,000,007, more than 32 bits hold.
        return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
    }
};

}  // namespace

NanosecondClock& monotonic_clock() {
    static MonotonicClock clock;
    return clock;
}

}  // namespace realpc
