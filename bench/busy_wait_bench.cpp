// The bus driver's busy waits on the simulated PC: how much faster than real
// time the simulation runs the timer-paced delay the program uses most
// (delay_long, as in the wait for a drive reset), the timer-bounded
// calibration in bus_init, and a counted wait that runs out (a TALK whose
// device never takes CLK).
#include <cstdio>

#include "bench/desk_bench.h"
#include "busdriver/bus.h"
#include "testkit/scripted_device.h"

namespace {

// Speed below which a wait of seconds stops feeling instant to a user.
constexpr double goal_speed = 200;

void print_against_goal(const bench::Stopwatch& watch) {
    bench::print_times(watch);
    std::printf("  goal:         at least %.0fx real time\n", goal_speed);
}

}  // namespace

int main() {
    bench::Desk desk;
    sim::Machine& machine = desk.machine();
    std::printf("port access cost: %llu ns\n",
                static_cast<unsigned long long>(machine.config().io_ns));

    std::printf("bus_init (timer-bounded calibration of the time-out count)\n");
    bench::Stopwatch init(machine);
    const uint16_t control = bus_init(1, 1);
    init.stop();
    std::printf("  control port: 0x%03X, time-out count: %lu passes\n", control,
                static_cast<unsigned long>(bus_timeout()));
    print_against_goal(init);

    std::printf("100 x delay_long(198)\n");
    const std::uint64_t accesses = machine.port_accesses();
    bench::Stopwatch delay(machine);
    for (int i = 0; i < 100; i++) delay_long(198);
    delay.stop();
    std::printf("  port accesses: %llu\n",
                static_cast<unsigned long long>(machine.port_accesses() - accesses));
    print_against_goal(delay);

    std::printf("bus_talk_secondary timing out (counted wait for CLK)\n");
    // Takes TALK and the secondary address, then never becomes talker.
    machine.bus().run_until(machine.now());
    sim::ScriptedDevice mute(machine.bus(), sim::Script::listener(2));
    bench::Stopwatch counted(machine);
    bus_talk(8);
    bus_talk_secondary(0x60);
    counted.stop();
    std::printf("  status: %d (%s)\n", bus_status(),
                bus_status() == BUS_WRITE_TIMEOUT ? "write time-out, as expected"
                                                  : "NOT the expected write time-out");
    print_against_goal(counted);
    return 0;
}
