// The bounded waits at their exact limits. Virtual time is deterministic, so
// a first run without an answer shows when each pass reads the port, and a
// second run makes the device answer between two chosen reads.
#include <gtest/gtest.h>

#include "tests/support/sim_pc.h"

namespace {

using sim::Line;
using sim::Script;
using test::SimPc;

struct LoggedRun {
    SimPc pc;
    std::vector<sim::PortAccess> log;
    LoggedRun() {
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        pc.machine().log_accesses(&log);
    }
};

// A device that pulls `line` at virtual time `at` and holds it.
sim::ScriptedDeviceOptions starting_at(sim::Nanos at) {
    sim::ScriptedDeviceOptions o;
    o.start = at;
    return o;
}

// Listener-present window of bus_send_byte: each pass reads channel 2, then
// the control port. DATA seen low on the pass whose read-back first reached
// 0xF0 is a failure; on the pass before, a success.
TEST(WaitBoundary, TimerDecidedWindowFailsOnTheBoundaryPass) {
    sim::Nanos boundary_read_back = 0, previous_line_read = 0;
    {
        LoggedRun reference;
        bus_send_byte(0x55);
        ASSERT_EQ(bus_status(), BUS_NO_DEVICE);
        const auto& log = reference.log;
        std::size_t i = 0;
        while (!(log[i].write && log[i].port == 0x42 && log[i].value == 0x0A)) i++;
        for (; i < log.size(); i++) {
            if (!log[i].write && log[i].port == 0x42 && log[i].value >= 0xF0) break;
            if (!log[i].write && log[i].port == 0x37A) previous_line_read = log[i].at;
        }
        ASSERT_LT(i, log.size());
        boundary_read_back = log[i].at;
        ASSERT_EQ(log[i + 1].port, 0x37A);  // that pass's line test follows
    }
    const sim::Nanos io = 1000;
    {
        LoggedRun late;
        late.pc.attach(Script().pull(Line::data), starting_at(boundary_read_back + io / 2));
        bus_send_byte(0x55);
        EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    }
    {
        LoggedRun in_time;
        in_time.pc.attach(Script().pull(Line::data), starting_at(previous_line_read - io / 2));
        bus_send_byte(0x55);
        // Present, but it never gets ready for the data.
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
    }
}

// The turnaround's counted wait for the drive to take CLK: with a time-out
// count of 100, CLK first seen low on pass 100 is still a time-out.
TEST(WaitBoundary, CountedWaitTimesOutOnThePassThatReachesTheCount) {
    const auto listener = Script::listener(1);  // takes the secondary byte
    std::vector<sim::Nanos> passes;             // control-port reads of the counted wait
    {
        LoggedRun reference;
        timeout_count = 100;
        reference.pc.attach(listener);
        bus_atn(0);  // as bus_talk leaves the lines
        bus_clock(0);
        bus_talk_secondary(0x6F);
        ASSERT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
        const auto& log = reference.log;
        // The turnaround releases ATN (the first write without it since
        // bus_atn(0) above), then CLK; the counted wait follows.
        std::size_t i = 0;
        while (!(log[i].write && log[i].port == 0x37A && !(log[i].value & atn_mask))) i++;
        do i++;
        while (!(log[i].write && log[i].port == 0x37A));
        ASSERT_FALSE(log[i].value & clk_mask);
        for (std::size_t k = i + 1; k < log.size() && passes.size() < 100; k++) {
            if (!log[k].write && log[k].port == 0x37A) passes.push_back(log[k].at);
        }
        ASSERT_EQ(passes.size(), 100u);
    }
    const sim::Nanos io = 1000;
    struct Case {
        int pass;  // CLK first reads low on this pass
        int16_t status;
    };
    for (Case c : {Case{100, BUS_WRITE_TIMEOUT}, Case{99, BUS_OK}}) {
        LoggedRun run;
        timeout_count = 100;
        run.pc.attach(listener);
        run.pc.attach(Script().pull(Line::clk), starting_at(passes[c.pass - 1] - io / 2));
        bus_atn(0);
        bus_clock(0);
        bus_talk_secondary(0x6F);
        EXPECT_EQ(bus_status(), c.status) << "pass " << c.pass;
    }
}

}  // namespace
