/*
 * Gives the bus engine and the DOS the same timing setting, then schedules a power-on or starts
 * ready.
 */
#include "drive/engine/drive1541.h"

namespace sim {

Drive1541::Drive1541(Bus& bus, DriveDos& dos, const DriveConfig& config)
    : config_(config), timing_(config.timing), engine_(bus, dos, config.device, timing_) {
    dos.set_timing(config.timing);
    if (config_.power_on) {
        engine_.power_on_at(*config_.power_on);
    } else {
        engine_.start_ready();
    }
}

}  // namespace sim
