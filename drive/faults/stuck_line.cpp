/*
 * Holds one bus line low, at once or through a single scheduled event.
 */
#include "drive/faults/stuck_line.h"

namespace sim {

StuckLine::StuckLine(Bus& bus, const StuckSetting& setting)
    : bus_(bus), setting_(setting), source_(bus.add_source()) {
    if (setting_.from <= bus_.now()) {
        bus_.pull(source_, setting_.line, true);
    } else {
        start_ = bus_.schedule(setting_.from, [this] {
            // Cleared on firing, so that remove() and the destructor cancel only an event still
            // pending.
            start_ = 0;
            bus_.pull(source_, setting_.line, true);
        });
    }
}

StuckLine::~StuckLine() {
    // The event captures this and must not fire after destruction.
    if (start_) bus_.cancel(start_);
}

void StuckLine::remove() {
    if (start_) bus_.cancel(start_);
    start_ = 0;
    bus_.set_pulls(source_, 0);
}

}  // namespace sim
