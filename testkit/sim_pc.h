// A simulated PC for tests of the driver: a fresh machine per test,
// installed behind platform.h, with helpers to look at the PC's side of the
// lines and at virtual time in timer ticks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"
#include "testkit/scripted_device.h"

namespace test {

class SimPc {
  public:
    explicit SimPc(const sim::MachineConfig& config = {})
        : machine_(std::make_unique<sim::Machine>(config)), previous_(sim::installed_machine()) {
        sim::install_machine(machine_.get());
        port_state = PORT_UNTESTED;  // a fresh PC runs a fresh program: no bus_init yet
    }
    ~SimPc() { sim::install_machine(previous_); }

    sim::Machine& machine() { return *machine_; }
    sim::Bus& bus() { return machine_->bus(); }
    host::Ticks ticks() const { return machine_->ticks(); }

    // What the PC itself does to a line (its control-register shadow).
    static bool pc_pulls_atn() { return control_shadow & atn_mask; }
    static bool pc_pulls_clk() { return control_shadow & clk_mask; }
    static bool pc_pulls_data() { return control_shadow & data_mask; }

    // A scripted device on this PC's bus, starting now.
    sim::ScriptedDevice& attach(sim::Script script, sim::ScriptedDeviceOptions options = {}) {
        bus().run_until(machine_->now());
        devices_.push_back(
            std::make_unique<sim::ScriptedDevice>(bus(), std::move(script), options));
        return *devices_.back();
    }
    // Lets the devices catch up with the PC's time.
    void settle() { bus().run_until(machine_->now()); }

  private:
    std::unique_ptr<sim::Machine> machine_;
    sim::Machine* previous_;
    std::vector<std::unique_ptr<sim::ScriptedDevice>> devices_;
};

// A test with a fresh simulated PC whose port is set up (cable 1, LPT1).
class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(bus_init(1, 1), 0x37A); }
    // What a scripted device received, once the bus has caught up with the PC.
    const std::vector<sim::ReceivedByte>& seen(sim::ScriptedDevice& d) {
        pc.settle();
        return d.received();
    }
    SimPc pc;
};

// A byte as a scripted listener records it.
inline sim::ReceivedByte atn_byte(std::uint8_t v) {
    return {v, true, false, 0};
}
inline sim::ReceivedByte data_byte(std::uint8_t v, bool eoi = false) {
    return {v, false, eoi, 0};
}

}  // namespace test
