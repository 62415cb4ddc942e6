// The calibrated waits give up after about the same time on every PC: the
// time-out count is measured in bus_init for this PC's port access cost.
#include <gtest/gtest.h>

#include "testkit/sim_pc.h"

namespace {

using sim::Line;
using sim::Script;
using test::SimPc;

class WaitBounds : public ::testing::TestWithParam<sim::Nanos> {
  protected:
    // Virtual seconds that `call` takes with `script` on the bus.
    template <typename Call>
    double seconds(const Script& script, Call call) {
        sim::MachineConfig c;
        c.io_ns = GetParam();
        SimPc pc(c);
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        pc.attach(script);
        const sim::Nanos start = pc.machine().now();
        call();
        EXPECT_EQ(bus_status(), BUS_WRITE_TIMEOUT);
        return double(pc.machine().now() - start) / 1e9;
    }
};

// A listener that holds DATA and never gets ready: the paced wait's bound,
// about 3.5 s (64 turns of channel 2, counting passes only in the last
// 3,584 ticks of each).
TEST_P(WaitBounds, PacedWaitGivesUpAfterAboutThreeAndAHalfSeconds) {
    const double s = seconds(Script().pull(Line::data), [] { bus_send_byte(0x55); });
    EXPECT_GT(s, 3.3);
    EXPECT_LT(s, 3.8);
}

// A drive that takes the secondary but never takes CLK: the counted wait
// runs twice the calibration's passes, about 64 ms.
TEST_P(WaitBounds, CountedWaitGivesUpAfterTwiceTheCalibration) {
    const double s = seconds(Script::listener(1), [] {
        bus_atn(0);  // as bus_talk leaves the lines
        bus_clock(0);
        bus_talk_secondary(0x6F);
    });
    EXPECT_GT(s, 0.062);
    EXPECT_LT(s, 0.085);
}

INSTANTIATE_TEST_SUITE_P(AccessCosts, WaitBounds,
                         ::testing::Values(100, 200, 300, 500, 700, 1000, 2000, 5000, 10000),
                         [](const ::testing::TestParamInfo<sim::Nanos>& info) {
                             return std::to_string(info.param) + "ns";
                         });

}  // namespace
