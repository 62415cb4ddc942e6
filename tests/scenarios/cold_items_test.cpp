// A drive that stood idle, its head on track 1 or 35: items (1), (2) and (4)
// work the first time at every port access cost from 0.3 to 2 us. A read
// during the drive's power-on self-test fails cleanly, and the next works.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/scenarios/scenario_desk.h"

namespace {

using scenario::ms;
using scenario::second;
using scenario::Session;

class ColdItems : public ::testing::TestWithParam<sim::Nanos> {};

TEST_P(ColdItems, DirectoryFirstFileAndMessageWorkFirstTime) {
    for (int head : {1, 35}) {
        for (int item : {1, 2, 4}) {
            sim::SimOptions o;
            o.machine.io_ns = GetParam();
            o.head_at_track = head;
            Session s(o);
            ASSERT_EQ(bus_init(1, 1), 0x37A);
            const auto r = s.run(item, 8);
            const std::string where =
                "head on " + std::to_string(head) + ", item (" + std::to_string(item) + ")";
            EXPECT_FALSE(r.error_line) << where << "\n" << r.text;
            if (item == 1) {
                EXPECT_NE(r.text.find("Blocks Free."), std::string::npos) << where;
            } else if (item == 2) {
                EXPECT_GT(r.loaded.size(), 254u) << where;
            } else {
                EXPECT_NE(r.text.find("73,CBM DOS V2.6 1541,00,00"), std::string::npos) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AccessCosts, ColdItems, ::testing::Values(300, 500, 1000, 2000),
                         [](const ::testing::TestParamInfo<sim::Nanos>& info) {
                             return std::to_string(info.param) + "ns";
                         });

TEST(PowerOn, AReadDuringTheSelfTestFailsCleanlyAndTheNextWorks) {
    sim::SimOptions o;
    o.power_on_at_ms = 20;  // the self-test runs until about 1.07 s
    Session s(o);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    const auto during = s.run(1, 8);
    EXPECT_TRUE(during.error_line) << during.text;
    EXPECT_LT(during.took, 10 * second);  // the driver's time-outs, no hang
    EXPECT_TRUE(Session::keyboard_on_and_files_closed(s.machine()));
    s.machine().advance(second);
    const auto after = s.run(1, 8);
    EXPECT_FALSE(after.error_line) << after.text;
    EXPECT_NE(after.text.find("Blocks Free."), std::string::npos) << after.text;
}

}  // namespace
