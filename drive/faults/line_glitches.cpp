/*
 * Pulses one bus line through a chain of events: each pulse's start schedules its end, and each
 * end the next start, with next_ holding the pending id for cancelling.
 */
#include "drive/faults/line_glitches.h"

namespace sim {

LineGlitches::LineGlitches(Bus& bus, const GlitchSetting& setting)
    : bus_(bus),
      setting_(setting),
      source_(bus.add_source()),
      random_(setting.seed),
      mean_gap_(setting.per_second ? 1'000'000'000 / setting.per_second : 0) {
    // A rate of 0 leaves the mean gap 0 and starts no chain.
    if (mean_gap_) schedule_pulse(random_in(1, 2 * mean_gap_));
}

LineGlitches::~LineGlitches() {
    if (next_) bus_.cancel(next_);
}

void LineGlitches::schedule_pulse(Nanos after) {
    next_ = bus_.schedule_in(after, [this] {
        // Gaps uniform in (0, 2 * mean]: the mean rate, from integers only.
        const Nanos width = random_in(glitch_min_ns, glitch_max_ns);
        ++pulses_;
        bus_.pull(source_, setting_.line, true);
        next_ = bus_.schedule_in(width, [this, width] {
            bus_.pull(source_, setting_.line, false);
            const Nanos gap = random_in(1, 2 * mean_gap_);
            // Gaps count from start to start, so the width is taken off: gap 3000 after width 4000
            // gives 1.
            schedule_pulse(gap > width ? gap - width : 1);
        });
    });
}

void LineGlitches::stop() {
    if (next_) bus_.cancel(next_);
    next_ = 0;
    bus_.set_pulls(source_, 0);
}

}  // namespace sim
