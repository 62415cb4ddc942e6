// The PC stopped for 300 us (an SMI) at any moment of a directory listing:
// the listing is either whole and right, or the error line shows. A byte
// that failed must end the listing, not be taken for the 0 that ends a line
// while the next byte clears the failure.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenarios/scenario_desk.h"

namespace {

using scenario::ms;
using scenario::Session;

TEST(ListingUnderStalls, EveryStallGivesTheWholeListingOrTheErrorLine) {
    std::string clean;
    {
        Session s({});
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        const auto r = s.run(1, 8);
        ASSERT_FALSE(r.error_line) << r.text;
        clean = r.text;
    }
    int failed = 0;
    for (sim::Nanos at = 1000; at <= 2000; at += 10) {
        sim::SimOptions o;
        o.machine.stalls = {{at * ms, 300'000}};
        Session s(o);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        const auto r = s.run(1, 8);
        if (r.error_line) {
            failed++;
        } else {
            EXPECT_EQ(r.text, clean) << "stall at " << at << " ms";
        }
        EXPECT_TRUE(Session::keyboard_on_and_files_closed(s.machine()));
    }
    EXPECT_GT(failed, 0);  // the stalls did fall inside bytes of the listing
}

}  // namespace
