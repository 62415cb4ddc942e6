// The port access costs the driver works at: from PCs whose accesses are far
// quicker than a timer tick (the first read after a gate pulse comes before
// the timer has loaded the new count) to slow ones where the 6-tick end of a
// short delay falls between two reads, against the drive's fastest, typical
// and slowest timing. Above about 11 us an access the turnaround after TALK
// can no longer release CLK and look at it again before a fast drive has
// pulled it and let it go (some 100 us after ATN is released).
#include <gtest/gtest.h>

#include <string>

#include "programs/sim-desk/option_values.h"
#include "testkit/sim_desk.h"

namespace {

using test::close_channel;
using test::open_channel;
using test::read_channel;
using test::SimDesk;

struct Cost {
    sim::Nanos io_ns;
    const char* timing;
};

void PrintTo(const Cost& c, std::ostream* os) {
    *os << c.io_ns << " ns an access, " << c.timing << " drive";
}

class AccessCost : public ::testing::TestWithParam<Cost> {};

TEST_P(AccessCost, MessageDirectoryAndFileGoThrough) {
    sim::SimOptions o;
    o.machine.io_ns = GetParam().io_ns;
    o.drive_timing = *sim::read_timing_setting(GetParam().timing);
    SimDesk desk(o);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00");
    EXPECT_EQ(bus_status(), BUS_EOI);

    ASSERT_EQ(open_channel(8, 0, "$"), BUS_OK);
    const auto listing = read_channel(8, 0xF0);
    EXPECT_EQ(listing.status, BUS_EOI);
    EXPECT_GT(listing.bytes.size(), 64u);
    EXPECT_EQ(close_channel(8, 0), BUS_OK);

    ASSERT_EQ(open_channel(8, 2, "0:HELLO"), BUS_OK);
    const auto file = read_channel(8, 0x62);
    EXPECT_EQ(file.status, BUS_EOI);
    EXPECT_GT(file.bytes.size(), 254u * 4);
    EXPECT_EQ(close_channel(8, 2), BUS_OK);

    read_drive_status(8, text, sizeof text);
    EXPECT_STREQ(text, "00, OK,00,00");
}

std::vector<Cost> costs() {
    std::vector<Cost> all;
    for (sim::Nanos io : {100, 200, 300, 400, 700, 1000, 2000, 5000, 8000, 10000, 11000}) {
        for (const char* timing : {"typical", "fast", "slow"}) all.push_back({io, timing});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Range, AccessCost, ::testing::ValuesIn(costs()),
                         [](const ::testing::TestParamInfo<Cost>& info) {
                             return std::to_string(info.param.io_ns) + "ns_" + info.param.timing;
                         });

}  // namespace
