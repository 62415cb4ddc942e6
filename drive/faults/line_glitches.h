// A line that glitches: short pulls of 0.5 to 5 us at random moments, on
// average PER_SECOND of them each second of virtual time, the same for the
// same seed on every machine ("--glitch data:1000:7").
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"
#include "drive/bus/random_mix.h"

namespace sim {

struct GlitchSetting {
    Line line = Line::data;
    std::uint32_t per_second = 0;
    std::uint64_t seed = 1;
};

constexpr Nanos glitch_min_ns = 500;
constexpr Nanos glitch_max_ns = 5000;
// The most pulses a second: beyond it the pulses would overlap into a line
// held low.
constexpr std::uint32_t glitch_max_rate = 100'000;

class LineGlitches {
  public:
    // A source of its own on `bus` (which must outlive it); the first pulse
    // comes after a random gap from now.
    LineGlitches(Bus& bus, const GlitchSetting& setting);
    ~LineGlitches();
    LineGlitches(const LineGlitches&) = delete;
    LineGlitches& operator=(const LineGlitches&) = delete;

    // No more pulses; one under way ends now.
    void stop();
    std::uint64_t pulses() const { return pulses_; }

  private:
    Nanos random_in(Nanos low, Nanos high) { return low + random_.next() % (high - low + 1); }
    void schedule_pulse(Nanos after);

    Bus& bus_;
    GlitchSetting setting_;
    int source_;
    RandomMix random_;
    Nanos mean_gap_;
    std::uint64_t pulses_ = 0;
    Bus::EventId next_ = 0;
};

}  // namespace sim
