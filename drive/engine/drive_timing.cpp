/*
 * Turns an interval into one duration; in pick a stretch overrides the mode, and only random mode
 * advances the seeded generator.
 */
#include "drive/engine/drive_timing.h"

namespace sim {

DriveTiming::DriveTiming(TimingSetting setting)
    : setting_(setting), random_(setting.seed ^ 0x9E3779B97F4A7C15ull) {}

Nanos DriveTiming::pick(const Interval& interval) {
    // An open maximum falls back to typ: Tv stretched by 150 gives 20 * 150 / 100 = 30 us.
    const Nanos max = interval.max == no_limit ? interval.typ : interval.max;
    if (setting_.stretch_percent) return max * setting_.stretch_percent / 100;
    if (setting_.mode != TimingMode::random) return fixed_pick(interval, max);
    if (max <= interval.min) return interval.min;
    // The + 1 lets max itself be drawn.
    return interval.min + random_.next() % (max - interval.min + 1);
}

Nanos DriveTiming::pick_one_of_bounds(const Interval& interval) {
    if (setting_.mode != TimingMode::random) return fixed_pick(interval, interval.max);
    // One draw's low bit decides, so listen_eoi_timeout gives 318 or 618 us, nothing between.
    return random_.next() & 1 ? interval.max : interval.min;
}

Nanos DriveTiming::fixed_pick(const Interval& interval, Nanos max) const {
    switch (setting_.mode) {
        case TimingMode::fast:
            return interval.min;
        case TimingMode::slow:
            return max;
        case TimingMode::typical:
        case TimingMode::random:
            break;
    }
    return interval.typ;
}

}  // namespace sim
