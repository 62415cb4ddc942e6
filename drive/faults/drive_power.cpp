#include "drive/faults/drive_power.h"

namespace sim {

DrivePower::DrivePower(Bus& bus, DriveDos& dos, const DriveConfig& config)
    : bus_(bus), dos_(dos), config_(config) {
    drive_ = std::make_unique<Drive1541>(bus_, dos_, config_);
}

DrivePower::~DrivePower() {
    for (Bus::EventId id : pending_) bus_.cancel(id);
}

void DrivePower::switch_off_at(Nanos when) {
    at(when, &DrivePower::switch_off);
}
void DrivePower::switch_on_at(Nanos when) {
    at(when, &DrivePower::switch_on);
}

void DrivePower::at(Nanos when, void (DrivePower::*action)()) {
    if (when <= bus_.now()) {
        (this->*action)();
        return;
    }
    // Cancelling an event that has run already does nothing, so the ids
    // are simply kept until the end.
    pending_.push_back(bus_.schedule(when, [this, action] { (this->*action)(); }));
}

void DrivePower::switch_off() {
    if (!drive_) return;
    // The engine cancels what it had scheduled and leaves the bus; its
    // source still holds its last pulls, which go with the power.
    const int source = drive_->engine().source();
    drive_.reset();
    dos_.halt(bus_.now());
    bus_.set_pulls(source, 0);
}

void DrivePower::switch_on() {
    if (drive_) return;
    DriveConfig config = config_;
    config.power_on = bus_.now();
    drive_ = std::make_unique<Drive1541>(bus_, dos_, config);
}

}  // namespace sim
