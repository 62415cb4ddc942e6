// How long the driver waits before it gives up, at each port access cost:
// the paced wait (a listener that never gets ready for data: the bound a
// drive's slowest job must fit in) and the counted wait (a drive that never
// takes CLK after the turnaround). Both come from the time-out count that
// bus_init calibrates, so they should not depend on the PC's speed.
#include <cstdio>
#include <memory>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "testkit/scripted_device.h"

namespace {

struct Bound {
    double seconds;
    int16_t status;
};

// Virtual seconds that `call` takes on a fresh PC with `script` on the bus.
template <typename Call>
Bound measure(sim::Nanos io_ns, const sim::Script& script, Call call) {
    sim::MachineConfig config;
    config.io_ns = io_ns;
    bench::Desk desk(std::nullopt, config);
    bus_init(1, 1);
    desk.machine().bus().run_until(desk.machine().now());
    sim::ScriptedDevice device(desk.machine().bus(), script);
    const sim::Nanos start = desk.machine().now();
    call();
    return {double(desk.machine().now() - start) / 1e9, bus_status()};
}

}  // namespace

int main() {
    std::printf("%8s %12s %14s %8s %14s %8s\n", "io ns", "time-out", "paced (s)", "status",
                "counted (s)", "status");
    for (sim::Nanos io_ns :
         {100, 200, 300, 400, 500, 700, 1000, 2000, 5000, 10000, 12000, 16000, 20000}) {
        const Bound paced =
            measure(io_ns, sim::Script().pull(sim::Line::data), [] { bus_send_byte(0x55); });
        uint32_t timeout = bus_timeout();
        const Bound counted = measure(io_ns, sim::Script::listener(1), [] {
            bus_atn(0);  // as bus_talk leaves the lines
            bus_clock(0);
            bus_talk_secondary(0x6F);
        });
        std::printf("%8llu %12lu %14.3f %8d %14.4f %8d\n", (unsigned long long)io_ns,
                    (unsigned long)timeout, paced.seconds, paced.status, counted.seconds,
                    counted.status);
    }
    return 0;
}
