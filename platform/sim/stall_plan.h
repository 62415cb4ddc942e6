// Moments at which the simulated PC stops running the program for a while
// (a long SMI, a busy interrupt handler): "--stall MS:US", repeatable, on
// top of the timer interrupt's own time. The machine asks for the next
// moment and takes the stalls that are due; time passes, no port is read.
#pragma once

#include <algorithm>
#include <vector>

#include "drive/bus/bus.h"

namespace sim {

struct Stall {
    Nanos at = 0;      // virtual time at which the program stops
    Nanos length = 0;  // how long it stays stopped
};

class StallPlan {
  public:
    void add(const Stall& stall) {
        stalls_.insert(std::upper_bound(stalls_.begin(), stalls_.end(), stall,
                                        [](const Stall& a, const Stall& b) { return a.at < b.at; }),
                       stall);
    }
    bool empty() const { return next_ == stalls_.size(); }
    // When the next stall starts; `never` when none is left.
    Nanos next_at() const { return empty() ? never : stalls_[next_].at; }
    // The length of the stall due at `now` (0 if none is due yet), taken
    // off the plan. Stalls that come due while one runs follow it, so the
    // caller asks again after the time has passed.
    Nanos take_due(Nanos now) {
        if (empty() || stalls_[next_].at > now) return 0;
        return stalls_[next_++].length;
    }

  private:
    std::vector<Stall> stalls_;  // by start time
    std::size_t next_ = 0;
};

}  // namespace sim
