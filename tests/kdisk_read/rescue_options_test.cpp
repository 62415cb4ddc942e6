// The simulated desk's options a rescue read is tested with: weak sectors
// and the moment a Ctrl-C comes.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "programs/sim-desk/sim_options.h"
#include "testkit/sim_desk.h"

namespace {

// A false result from parse_sim_options means the options were accepted, so ASSERT_FALSE marks
// success here. A value may follow as its own argument or after '=', and repeated options add to
// the list in order.
TEST(RescueOptions, WeakSectors) {
    sim::SimOptions o;
    ASSERT_FALSE(sim::parse_sim_options({"--weak", "17/3:2", "--weak=40/16:always", "1"}, o));
    ASSERT_EQ(o.weak_sectors.size(), 2u);
    EXPECT_EQ(o.weak_sectors[0].track, 17);
    EXPECT_EQ(o.weak_sectors[0].sector, 3);
    EXPECT_EQ(o.weak_sectors[0].failures, 2);
    EXPECT_FALSE(o.weak_sectors[0].always);
    EXPECT_TRUE(o.weak_sectors[1].always);
    // Track 18 ends at sector 18, tracks run from 1 to 40, and failure counts of 0 and 256 are
    // both refused; the rest break the T/S:N form.
    for (const char* bad : {"18/19:1", "0/0:1", "41/0:1", "1/0:0", "1/0:256", "1/0", "1:0/2",
                            "1/0:sometimes", "/0:1"}) {
        sim::SimOptions refused;
        EXPECT_TRUE(sim::parse_sim_options({"--weak", bad}, refused)) << bad;
    }
    EXPECT_NE(sim::sim_help_text().find("--weak T/S:N"), std::string::npos);
}

TEST(RescueOptions, CtrlCAtAVirtualMoment) {
    sim::SimOptions o;
    ASSERT_FALSE(sim::parse_sim_options({"--interrupt-at", "250", "1"}, o));
    // 250 ms become 250,000,000 ns, and the stop is due on exactly that nanosecond, not one
    // before.
    EXPECT_EQ(o.machine.stop_at, 250'000'000u);
    test::SimDesk desk(o);
    EXPECT_FALSE(platform_stop_requested());
    desk.machine().advance(249'999'999);
    EXPECT_FALSE(platform_stop_requested());
    desk.machine().advance(1);
    EXPECT_TRUE(platform_stop_requested());
    EXPECT_NE(sim::sim_help_text().find("--interrupt-at MS"), std::string::npos);
}

}  // namespace
