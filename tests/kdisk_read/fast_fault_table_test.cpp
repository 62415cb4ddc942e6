// kestrel-sim's faults during the fast read (kdisk's drive code), one row
// each with what must come of it: the exit status, the line that says why,
// a bounded time, the older image untouched unless the read ended well, and
// once the fault is gone the drive answers the next command. The drive
// code, with the raw read's parts, is started near 6.2 s and its first
// sector comes near 7.7 s; "during the transfer" means from 9 s on. A
// fault that does no harm shows as a whole image, the disk's, or as a read
// still going when Ctrl-C ends it.
#include <gtest/gtest.h>

#include "busdriver/driver_state.h"
#include "drive/cbmdos/dos1541.h"
#include "platform/platform.h"
#include "tests/kdisk_read/fault_rows.h"

namespace {

using namespace rescue;

const FaultRow rows[] = {
    {{"--no-drive"}, 2, "no drive answers (error 5)", 2 * second, false},
    {{"--power-on-at", "1500"}, 2, "no drive answers (error 5)", 2 * second},
    // Off during the upload: nothing read yet.
    {{"--drive-off-at", "3000"}, 2, "the drive stopped sending (error 11)", 5 * second},
    // Off during the transfer: the drive code lost, no upload takes.
    {{"--drive-off-at", "9000"}, 4, "no drive answers (error 5)", 14 * second},
    // Lines held from the start: the drive's identity is not read. A held
    // line may be a drive code still running: that is waited out first.
    {{"--stuck", "data"}, 2, "the drive did not take a byte in time (error 10)", 15 * second},
    {{"--stuck", "clk"}, 2, "the drive did not take a byte in time (error 10)", 15 * second},
    {{"--stuck", "atn"}, 2, "the drive did not take a byte in time (error 10)", 15 * second},
    // During the upload, through the standard protocol's waits for a drive
    // that has answered before.
    {{"--stuck-at", "data:2000"},
     2,
     "the drive did not take a byte in time (error 10)",
     60 * second},
    // During the transfer: the drive code lost, and not started again.
    {{"--stuck-at", "data:9000"}, 4, "the drive stopped sending (error 11)", 22 * second},
    {{"--stuck-at", "clk:9000"}, 4, "the drive stopped sending (error 11)", 22 * second},
    {{"--glitch", "data:200"}, 2, "noise on the DATA line (error 2)", 3 * second},
    // A few glitches a second: the frames' sums catch them, and the sectors
    // are read again (the whole disk once, its image exact); the setup's
    // commands happen to get through with these seeds (3 for DATA, 4 for
    // CLK: other seeds' glitches hit the upload of the raw read's parts,
    // which the standard protocol cannot survive, as the rows with more
    // glitches show; each change of the upload's timing moves them).
    {{"--glitch", "data:3:3"}, 0, "683 of 683 sectors read", 120 * second},
    {{"--glitch", "clk:3:4", "--interrupt-at", "20000"}, 4, "as asked", 20100 * ms},
    // The standard protocol's part (the drive's identity) fails as --standard does.
    {{"--glitch", "atn:3"}, 2, "the drive did not take a byte in time (error 10)", 3 * second},
    // Stalls of the PC between 5 us and 9 s at moments of the transfer:
    // the PC paces every edge, and a stall past the drive code's silence
    // limit costs a restart.
    {{"--stall", "9000:5", "--stall", "9100:300", "--stall", "9300:20000", "--stall",
      "10000:400000", "--stall", "12000:9000000", "--interrupt-at", "29000"},
     4,
     "as asked",
     29100 * ms},
    {{"--stall", "3000:40", "--interrupt-at", "12000"}, 4, "as asked", 12100 * ms},
    {{"--irq-us", "100", "--interrupt-at", "12000"}, 4, "as asked", 12100 * ms},
    {{"--drive-timing", "random:7", "--interrupt-at", "12000"}, 4, "as asked", 12100 * ms},
    // Its M-R answers come short: the standard read, which fails as with --standard.
    {{"--slow-drive", "3"}, 2, "the drive's message was cut short (error 3)", 3 * second, false},
};

// A row a test, so that they run side by side.
class FastReadFaultRow : public ::testing::TestWithParam<int> {};

TEST_P(FastReadFaultRow, HasItsOutcome) {
    expect_row_outcome(rows[GetParam()], plain_options());
}

INSTANTIATE_TEST_SUITE_P(Rows, FastReadFaultRow, ::testing::Range(0, int(std::size(rows))));

}  // namespace

namespace {

using namespace rescue;

// A PC that stops in the middle of the transfer, as one that is killed:
// nothing sent to the drive code, which is left waiting for its next edge
// (and ATN left pulled, half way through a frame's edges). The next kdisk
// started at once finds the drive answering nothing, waits the drive code
// out, and reads the whole disk without a power cycle.
TEST(FastReadUnderFaults, ThePcKilledMidTransferThenARestartGetsTheDriveBack) {
    for (const bool atn_left_pulled : {false, true}) {
        SCOPED_TRACE(atn_left_pulled ? "ATN left pulled" : "lines released");
        ReadDesk desk{sim::SimOptions{}};
        desk.machine().request_stop_at(desk.machine().now() + 8 * second);
        const ReadRun stopped = desk.read(plain_options());
        ASSERT_EQ(stopped.status, 4) << stopped.text;
        ASSERT_TRUE(desk.desk().dos()->board().running()) << "the drive code still runs";
        if (atn_left_pulled) {
            port_out(control_port, uint8_t(control_shadow | atn_mask));
            desk.machine().advance(10 * ms);
        }
        desk.machine().request_stop_at(sim::never);
        ASSERT_NE(bus_init(1, 1), 0);
        const ReadRun r = desk.read(plain_options());
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_TRUE(r.image == sim::demo_disk_bytes());
        EXPECT_EQ(r.text.find("standard protocol"), std::string::npos) << r.text;
        EXPECT_LT(r.took, 120 * second);
    }
}

}  // namespace

namespace {

using namespace rescue;

// A drive whose M-R answers come short (a drive three times slower than a
// 1541 cuts them) tells no DOS version: the read says so in one line and
// goes the standard way, which then fails as --standard does.
TEST(FastReadUnderFaults, ADriveThatTellsNoVersionIsReadTheStandardWay) {
    sim::SimOptions options;
    ASSERT_FALSE(sim::parse_sim_options({"--slow-drive", "3"}, options));
    ReadDesk desk(options);
    const ReadRun r = desk.read(plain_options());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.text.rfind("read: the drive did not tell its DOS version: using the standard "
                           "protocol\nread: the drive's message was cut short (error 3)\n",
                           0),
              0u)
        << r.text;
}

}  // namespace
