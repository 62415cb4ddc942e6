// The simulated 1541 as a program or test puts it on the bus: the bus
// engine with its timing, speaking for a DOS.
#pragma once

#include <optional>

#include "drive/bus/bus.h"
#include "drive/engine/bus_engine.h"
#include "drive/engine/drive_dos.h"
#include "drive/engine/drive_timing.h"

namespace sim {

struct DriveConfig {
    int device = 8;  // 8 to 11, as the drive's jumpers allow
    TimingSetting timing{};
    // When the drive is switched on; none: long before the simulation
    // starts (idle, ready at time 0, the DOS in its power-on state).
    std::optional<Nanos> power_on{};
};

class Drive1541 {
  public:
    // `bus` and `dos` must outlive the drive. It attaches itself to the bus.
    Drive1541(Bus& bus, DriveDos& dos, const DriveConfig& config = {});

    const BusEngine& engine() const { return engine_; }
    const DriveConfig& config() const { return config_; }

  private:
    DriveConfig config_;
    DriveTiming timing_;
    BusEngine engine_;
};

}  // namespace sim
