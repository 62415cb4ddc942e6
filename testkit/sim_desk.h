// The whole simulated desk for tests: PC, cable and a 1541 with a disk,
// made as kestrel-sim makes it, plus driver-level reads of a channel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/disk/d64_image.h"
#include "platform/sim/sim_platform.h"
#include "programs/sim-desk/desk.h"

namespace test {

class SimDesk {
  public:
    explicit SimDesk(sim::SimOptions options = {}) {
        std::string error;
        desk_ = sim::Desk::make(options, error);
        EXPECT_TRUE(desk_) << error;
        previous_ = sim::installed_machine();
        sim::install_machine(&desk_->machine());
        port_state = PORT_UNTESTED;  // a fresh desk runs a fresh program: no bus_init yet
    }
    ~SimDesk() { sim::install_machine(previous_); }

    sim::Machine& machine() { return desk_->machine(); }
    sim::Desk& desk() { return *desk_; }

  private:
    std::unique_ptr<sim::Desk> desk_;
    sim::Machine* previous_ = nullptr;
};

// What every run of a program must leave: no logical file open in the
// driver, the keyboard on.
inline bool files_closed_and_keyboard_on(sim::Machine& m) {
    for (const file_slot& slot : file_table)
        if (slot.file_number != 0) return false;
    return open_files == 0 && m.keyboard_enabled();
}

inline sim::SimOptions options_with_disk(const std::string& path) {
    sim::SimOptions o;
    o.disk_path = path;
    return o;
}

struct ChannelRead {
    std::vector<std::uint8_t> bytes;
    int16_t status = BUS_OK;  // of the last receive: BUS_EOI after a whole stream
};

// TALK with `secondary`, receive until the status is no longer BUS_OK (or
// `limit` bytes), UNTALK. Steps that fail leave their status.
inline ChannelRead read_channel(uint8_t device, uint8_t secondary, std::size_t limit = 1 << 20) {
    ChannelRead r;
    bus_talk(device);
    if (bus_status() == BUS_OK) bus_talk_secondary(secondary);
    if (bus_status() != BUS_OK) {
        r.status = bus_status();
        return r;
    }
    while (r.bytes.size() < limit) {
        r.bytes.push_back(bus_receive_byte());
        if (bus_status() != BUS_OK) break;
    }
    r.status = bus_status();
    bus_untalk();
    return r;
}

// LISTEN, OPEN secondary `sa` with `name`, UNLISTEN; BUS_OK or the failure.
inline int16_t open_channel(uint8_t device, uint8_t sa, const char* name) {
    uint8_t secondary = sa;
    bus_open_channel(device, &secondary, name);
    return bus_status();
}

// LISTEN, CLOSE secondary `sa`, UNLISTEN.
inline int16_t close_channel(uint8_t device, uint8_t sa) {
    bus_listen(device);
    if (bus_status() == BUS_OK) bus_listen_secondary(uint8_t(0xE0 | sa));
    if (bus_status() == BUS_OK) bus_unlisten();
    return bus_status();
}

}  // namespace test
