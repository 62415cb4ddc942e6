// kestrel-sim's faults during a read with --standard (the fast read's rows
// are in fast_fault_table_test.cpp), one row each with what must come of
// it: the exit status, the line that says why, a bounded time, the older
// image untouched and nothing else left beside it; and once the fault is
// gone, the drive answers the next command. A fault that does no harm shows
// as a read still going when Ctrl-C ends it.
#include <gtest/gtest.h>

#include "tests/kdisk_read/fault_rows.h"

namespace {

using namespace rescue;

const FaultRow rows[] = {
    {{"--no-drive"}, 2, "no drive answers (error 5)", 1 * second, false},
    {{"--power-on-at", "1500"}, 2, "no drive answers (error 5)", 1 * second},
    {{"--drive-off-at", "4000"},
     4,
     "read: at track 1 sector 2 the drive stopped sending",
     5 * second},
    {{"--stuck", "data"}, 2, "the drive took no command (error 1)", 12 * second},
    {{"--stuck", "clk"}, 2, "the drive took no command (error 1)", 12 * second},
    {{"--stuck", "atn"}, 2, "the drive took no command (error 1)", 12 * second},
    {{"--stuck-at", "data:4000"}, 4, "read: at track 1 sector 2", 45 * second},
    {{"--stuck-at", "clk:4000"}, 4, "read: at track 1 sector 2", 45 * second},
    {{"--glitch", "data:200"}, 2, "noise on the DATA line (error 2)", 2 * second},
    {{"--glitch", "data:3"},
     4,
     "at track 3 sector 2 the drive stopped sending (error 11)",
     40 * second},
    {{"--glitch", "clk:3"}, 2, "the drive stopped sending (error 11)", 3 * second},
    {{"--glitch", "atn:3"}, 2, "the drive did not take a byte in time (error 10)", 3 * second},
    // The drive sends its bits at its own pace: a PC that stops for 2 s
    // in the middle of a byte has lost it.
    {{"--stall", "3000:2000000"}, 4, "the drive stopped sending (error 11)", 6 * second},
    {{"--stall", "3000:40", "--interrupt-at", "12000"}, 4, "as asked", 12100 * ms},
    {{"--irq-us", "100", "--interrupt-at", "12000"}, 4, "as asked", 12100 * ms},
    {{"--drive-timing", "random:7", "--interrupt-at", "12000"}, 4, "as asked", 12100 * ms},
    {{"--slow-drive", "3"}, 2, "the drive's message was cut short (error 3)", 2 * second, false},
};

TEST(ReadUnderFaults, EachFaultHasItsOutcome) {
    for (const FaultRow& row : rows) expect_row_outcome(row, standard_options());
}

}  // namespace
