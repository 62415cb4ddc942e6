// A broken device on the bus that holds one line low: from the start
// ("--stuck clk") or from a virtual time on ("--stuck-at clk:200"), until it
// is taken off the bus.
#pragma once

#include "drive/bus/bus.h"

namespace sim {

struct StuckSetting {
    Line line = Line::clk;
    Nanos from = 0;
};

class StuckLine {
  public:
    // A source of its own on `bus` (which must outlive it); the line is
    // pulled at `setting.from`, or at once if that is not later than now.
    StuckLine(Bus& bus, const StuckSetting& setting);
    // Leaves the bus as it is (teardown stays quiet); remove() lets go.
    ~StuckLine();
    StuckLine(const StuckLine&) = delete;
    StuckLine& operator=(const StuckLine&) = delete;

    // The device is taken off the bus: the line is let go now, for good.
    void remove();
    bool holding() const { return bus_.pulls(source_) != 0; }

  private:
    Bus& bus_;
    StuckSetting setting_;
    int source_;
    Bus::EventId start_ = 0;
};

}  // namespace sim
