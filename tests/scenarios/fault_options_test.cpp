// kestrel-sim's faults on demand: what each option sets up on the desk, and
// the PC's stalls in the machine's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "programs/sim-desk/desk.h"
#include "programs/sim-desk/sim_options.h"

namespace {

constexpr sim::Nanos us = 1000, ms = 1'000'000;

// Starts from default options, so a field that no argument sets keeps its default. A parse error
// fails the test but does not stop it, and the options are still returned.
sim::SimOptions parsed(const std::vector<std::string>& args) {
    sim::SimOptions o;
    const auto error = sim::parse_sim_options(args, o);
    EXPECT_FALSE(error) << *error;
    return o;
}

TEST(FaultOptions, EachSetsItsFault) {
    // Values come both as a separate argument and after "=". The last "1" belongs to no option and
    // must come through in program_args.
    const auto o = parsed({"--drive-off-at", "1500", "--stuck", "atn", "--stuck-at=data:20",
                           "--glitch", "clk:300", "--glitch", "data:7:9", "--stall", "30:250",
                           "--stall", "10:5", "--slow-drive", "2.5", "1"});
    // ASSERT rather than EXPECT, because the next line dereferences the optional; the size checks
    // below guard the indexing in the same way.
    ASSERT_TRUE(o.drive_off_at);
    EXPECT_EQ(*o.drive_off_at, 1500 * ms);
    ASSERT_EQ(o.stuck_lines.size(), 2u);
    EXPECT_EQ(o.stuck_lines[0].line, sim::Line::atn);
    // Without a moment the line is held from time 0.
    EXPECT_EQ(o.stuck_lines[0].from, 0u);
    EXPECT_EQ(o.stuck_lines[1].line, sim::Line::data);
    EXPECT_EQ(o.stuck_lines[1].from, 20 * ms);
    ASSERT_EQ(o.glitches.size(), 2u);
    EXPECT_EQ(o.glitches[0].line, sim::Line::clk);
    EXPECT_EQ(o.glitches[0].per_second, 300u);
    // A glitch given without a seed gets seed 1.
    EXPECT_EQ(o.glitches[0].seed, 1u);
    EXPECT_EQ(o.glitches[1].seed, 9u);
    ASSERT_EQ(o.machine.stalls.size(), 2u);
    // Stalls stay in command-line order: 30 ms comes first although 10 ms is earlier.
    EXPECT_EQ(o.machine.stalls[0].at, 30 * ms);
    EXPECT_EQ(o.machine.stalls[0].length, 250 * us);
    // The factor is kept as a whole percentage, so 2.5 becomes 250.
    EXPECT_EQ(o.slow_drive_percent, 250u);
    EXPECT_EQ(o.program_args, std::vector<std::string>{"1"});
    EXPECT_EQ(parsed({"--slow-drive", "3"}).slow_drive_percent, 300u);
    EXPECT_EQ(parsed({"--slow-drive", "1.05"}).slow_drive_percent, 105u);
    EXPECT_EQ(parsed({"1"}).slow_drive_percent, 0u);  // off
}

TEST(FaultOptions, EveryOneIsInTheHelp) {
    const std::string help = sim::sim_help_text();
    for (const char* name : {"--drive-off-at MS", "--stuck LINE", "--stuck-at LINE:MS",
                             "--glitch LINE:N[:SEED]", "--stall MS:US", "--slow-drive FACTOR"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// Reads channel 2's count until virtual time reaches `until`.
void run_until(sim::Machine& m, sim::Nanos until) {
    while (m.now() < until) m.in(0x42);
}

TEST(PcStalls, EachStallTakesItsTimeOnceAtItsMoment) {
    sim::MachineConfig config;
    // Listed latest first, so the machine cannot rely on the order of the list.
    config.stalls = {{2 * ms, 300 * us}, {1 * ms, 50 * us}};
    sim::Machine m(config);
    run_until(m, 1 * ms);
    const auto before = m.port_accesses();
    // The window from 1 to 3 ms holds both stalls: at 1000 ns an access, 2000 - 350 = 1650
    // accesses.
    run_until(m, 3 * ms);
    // 2 ms of program time less the 350 us in which it did not run.
    EXPECT_EQ(m.port_accesses() - before, (2 * ms - 350 * us) / config.io_ns);
    const auto later = m.port_accesses();
    // No stall is left in this window, so a stall taken twice would lower the count.
    run_until(m, 5 * ms);
    EXPECT_EQ(m.port_accesses() - later, 2 * ms / config.io_ns);
}

TEST(PcStalls, AddToTheTimerInterrupt) {
    sim::MachineConfig config;
    config.irq_ns = 20 * us;
    // Built before the stall enters config, so that only the second machine has it.
    sim::Machine plain(config);
    config.stalls = {{10 * ms, 1 * ms}};
    sim::Machine stalled(config);
    run_until(plain, 200 * ms);
    run_until(stalled, 200 * ms);
    // Within a couple of accesses: the interrupts fall at other accesses.
    const auto lost = plain.port_accesses() - stalled.port_accesses();
    // At 1000 ns an access, the 1 ms stall costs 1000 accesses, give or take 25; one 20 us
    // interrupt falling on the other side of the end shifts the count by 20.
    EXPECT_GE(lost, 1 * ms / config.io_ns - 25);
    EXPECT_LE(lost, 1 * ms / config.io_ns + 25);
}

TEST(SlowDrive, StretchesEveryIntervalBeyondItsMaximum) {
    sim::DriveTiming timing(sim::TimingSetting::stretched(150));
    // The setting is a percentage of the interval's maximum: 200 us * 150 / 100 = 300 us.
    EXPECT_EQ(timing.pick(sim::bus_timing::Tne), 300 * us);  // max 200 us
    EXPECT_EQ(timing.pick(sim::drive_timing::listen_ready),
              sim::drive_timing::listen_ready.max * 3 / 2);
    sim::DriveTiming plain(sim::TimingSetting::typical());
    // The typical setting picks a value well below the maximum.
    EXPECT_EQ(plain.pick(sim::bus_timing::Tne), 40 * us);
    // A factor of 1: the maximum itself, as the slow timing has it.
    sim::DriveTiming at_max(sim::TimingSetting::stretched(100));
    EXPECT_EQ(at_max.pick(sim::bus_timing::Tne), 200 * us);
}

}  // namespace
