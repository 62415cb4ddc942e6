// A long talk from the simulated drive to a fast scripted listener: how many
// bytes a second the drive's bus protocol moves in virtual time, and how
// much faster than real time the simulation runs it.
#include <chrono>
#include <cstdio>
#include <vector>

#include "drive/engine/drive1541.h"
#include "testkit/scripted_device.h"

namespace {

struct StreamDos : sim::DriveDos {
    std::size_t left;
    explicit StreamDos(std::size_t bytes) : left(bytes) {}
    void reset(sim::Nanos) override {}
    void clear_status() override {}
    void secondary(std::uint8_t, bool, sim::Nanos) override {}
    bool can_listen() const override { return false; }
    void receive(std::uint8_t, bool, sim::Nanos) override {}
    sim::TalkByte talk_byte(sim::Nanos) override {
        if (!left) return {};
        return sim::TalkByte{true, std::uint8_t(left * 37), left == 1, 0};
    }
    void talk_advance(sim::Nanos) override { --left; }
    sim::IdleResult idle(sim::Nanos) override { return {}; }
};

}  // namespace

int main() {
    using namespace sim;
    constexpr int bytes = 20000;
    Bus bus;
    StreamDos dos(bytes);
    Drive1541 drive(bus, dos);
    // A quick listener: the published minimum reactions.
    ListenerTiming fast{20'000, 200'000, 60'000, 1'000, true, true};
    Script pc;
    pc.release(Line::data).pull(Line::atn).pull(Line::clk).wait_low(Line::data);
    pc.send_byte(0x48, false).send_byte(0x62, false);
    pc.pull(Line::data).delay(20'000).release(Line::atn).release(Line::clk).wait_low(Line::clk);
    pc.mark(1);
    const StepIndex loop = pc.here();
    pc.receive_byte(fast).repeat_from(loop, bytes - 1).mark(2);
    ScriptedDevice listener(bus, pc);

    const auto t0 = std::chrono::steady_clock::now();
    while (listener.first_mark(2) == never && bus.next_event() != never) {
        bus.run_until(bus.next_event());
    }
    const double host_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double virtual_s = double(listener.first_mark(2) - listener.first_mark(1)) / 1e9;
    std::printf("engine talk: %zu bytes received in %.3f s virtual\n", listener.received().size(),
                virtual_s);
    std::printf("  virtual rate: %.0f bytes/s\n", double(listener.received().size()) / virtual_s);
    std::printf("  host time: %.3f s, %.0fx faster than real time\n", host_s, virtual_s / host_s);
    return listener.received().size() == std::size_t(bytes) ? 0 : 1;
}
