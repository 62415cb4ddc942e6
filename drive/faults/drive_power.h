// The drive's mains switch: the simulated 1541 switched off at a virtual
// time ("--drive-off-at 1500": its lines let go, nothing on the bus answers,
// whatever it was doing is lost) and on again later (the power-on self-test,
// then idle with every channel closed).
#pragma once

#include <memory>
#include <vector>

#include "drive/bus/bus.h"
#include "drive/engine/drive1541.h"
#include "drive/engine/drive_dos.h"

namespace sim {

class DrivePower {
  public:
    // The drive as `config` sets it up (on long ago, or switched on at
    // config.power_on). `bus` and `dos` must outlive this.
    DrivePower(Bus& bus, DriveDos& dos, const DriveConfig& config);
    ~DrivePower();
    DrivePower(const DrivePower&) = delete;
    DrivePower& operator=(const DrivePower&) = delete;

    // At `when` (at once if not later than now): a drive that is on goes
    // off, one that is off starts its power-on.
    void switch_off_at(Nanos when);
    void switch_on_at(Nanos when);

    bool on() const { return drive_ != nullptr; }
    // The drive while it has power; null while it is off.
    const Drive1541* drive() const { return drive_.get(); }

  private:
    void switch_off();
    void switch_on();
    void at(Nanos when, void (DrivePower::*action)());

    Bus& bus_;
    DriveDos& dos_;
    DriveConfig config_;
    std::unique_ptr<Drive1541> drive_;
    std::vector<Bus::EventId> pending_;
};

}  // namespace sim
