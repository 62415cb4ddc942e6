/*
 * Builds the simulated PC with its optional trace and drive on one bus, in that order, and at the
 * end brings the bus up to the PC's time before closing the trace.
 */
#include "platform/sim/desk.h"

#include "drive/d64_image.h"
#include "drive/demo_disk.h"

namespace sim {

Desk::Desk(const SimOptions& options) : machine_(options.machine) {}

Desk::~Desk() = default;

std::unique_ptr<Desk> Desk::make(const SimOptions& options, std::string& error) {
    std::unique_ptr<Desk> desk(new Desk(options));
    if (!options.trace_path.empty()) {
        desk->trace_ = std::make_unique<VcdTrace>(desk->machine_.bus(), options.trace_path);
        if (!desk->trace_->ok()) {
            error = "cannot write the trace file " + options.trace_path;
            return nullptr;
        }
    }
    if (options.no_drive) return desk;

    D64Result disk;
    if (options.disk_path.empty()) {
        disk.image = make_demo_disk();
    } else {
        disk = D64Image::load(options.disk_path);
        if (!disk) {
            error = disk.error;
            return nullptr;
        }
    }
    desk->dos_ = make_drive_dos(std::move(*disk.image));
    DriveConfig config;
    config.device = options.drive_device;
    config.timing = options.drive_timing;
    // Milliseconds to the bus's nanoseconds: 250 becomes 250,000,000. The test is for presence, so
    // a given 0 is passed on too.
    if (options.power_on_at_ms) config.power_on = *options.power_on_at_ms * 1'000'000;
    desk->drive_ = std::make_unique<Drive1541>(desk->machine_.bus(), *desk->dos_, config);
    return desk;
}

void Desk::finish() {
    // The bus may lag behind the PC's clock, so events already due must run while the trace is
    // still open.
    machine_.bus().run_until(machine_.now());
    if (trace_) trace_->close();
}

}  // namespace sim
