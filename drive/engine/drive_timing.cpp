#include "drive/engine/drive_timing.h"

namespace sim {

DriveTiming::DriveTiming(TimingSetting setting)
    : setting_(setting), random_(setting.seed ^ 0x9E3779B97F4A7C15ull) {}

Nanos DriveTiming::pick(const Interval& interval) {
    const Nanos max = interval.max == no_limit ? interval.typ : interval.max;
    if (setting_.stretch_percent) return max * setting_.stretch_percent / 100;
    switch (setting_.mode) {
        case TimingMode::typical:
            return interval.typ;
        case TimingMode::fast:
            return interval.min;
        case TimingMode::slow:
            return max;
        case TimingMode::random:
            if (max <= interval.min) return interval.min;
            return interval.min + random_.next() % (max - interval.min + 1);
    }
    return interval.typ;
}

Nanos DriveTiming::pick_one_of_bounds(const Interval& interval) {
    switch (setting_.mode) {
        case TimingMode::typical:
            return interval.typ;
        case TimingMode::fast:
            return interval.min;
        case TimingMode::slow:
            return interval.max;
        case TimingMode::random:
            return random_.next() & 1 ? interval.max : interval.min;
    }
    return interval.typ;
}

}  // namespace sim
