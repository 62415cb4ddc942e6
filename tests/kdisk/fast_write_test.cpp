// kdisk write through the drive code, as kdisk-sim runs it: under each
// fault of the desk a row says the exit status and the line that says why;
// in every row the disk holds, sector by sector, what it had or what the
// image has (never anything else), every sector said to be written holds
// the image's bytes, and the time is bounded. A PC that dies mid-write
// leaves a drive the next start gets back; the disk a fast write leaves is
// the disk the standard write leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/cbmdos/dos1541.h"
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/upload.h"
#include "kdisk/sector_sink.h"
#include "platform/platform.h"
#include "tests/kdisk/kdisk_session.h"

namespace {

using kdisk_test::InTempDir;
using kdisk_test::KdiskRun;
using kdisk_test::KdiskSession;
using kdisk_test::ms;
using kdisk_test::second;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// An image whose error bytes leave tracks 1 and 2 to write (42 sectors),
// the rest as the disk has them: the upload ends near 2.3 s, the writing
// near 16 s.
Bytes short_image() {
    Bytes image(174848);
    for (std::size_t i = 0; i < image.size(); i++) image[i] = std::uint8_t(i * 13 + (i >> 8) * 3);
    Bytes errors(683, 0x02);
    for (int i = 0; i < 42; i++) errors[std::size_t(i)] = 0x01;
    image.insert(image.end(), errors.begin(), errors.end());
    return image;
}

struct WriteDesk {
    explicit WriteDesk(std::vector<std::string> args = {}) : session(options(args)) {}
    static sim::SimOptions options(const std::vector<std::string>& args) {
        sim::SimOptions o;
        const auto error = sim::parse_sim_options(args, o);
        EXPECT_FALSE(error) << *error;
        o.save_disk_path = (fs::current_path() / "saved.d64").string();
        return o;
    }
    Bytes disk_after() {
        std::string error;
        EXPECT_TRUE(session.desk().finish(error)) << error;
        return reference::read_file("saved.d64");
    }
    KdiskSession session;
};

// The disk as a session that writes nothing saves it.
Bytes untouched_disk() {
    WriteDesk d;
    return d.disk_after();
}

struct Row {
    std::vector<std::string> sim;
    int status;
    const char* says;  // on standard output or error
    sim::Nanos bound;
};

const Row rows[] = {
    {{}, 0, "42 sectors written and read back equal", 30 * second},
    // Ctrl-C during the writing: what was written is listed, the sector
    // under way as perhaps written.
    {{"--interrupt-at", "12000"}, 4, "stopped, as asked", 12100 * ms},
    {{"--interrupt-at", "1500"}, 4, "stopped, as asked: nothing written", 1600 * ms},
    // Stalls of the PC between 5 us and 9 s: every edge is the PC's; past
    // the drive code's silence limit it is started again.
    {{"--stall", "7000:5", "--stall", "7100:300", "--stall", "7300:20000", "--stall", "8000:400000",
      "--stall", "10000:9000000"},
     0,
     "drive code restarts: 1",
     60 * second},
    {{"--irq-us", "200"}, 0, "42 sectors written and read back equal", 30 * second},
    // A few glitches a second (seed 5: none hits the setup's standard
    // protocol, which cannot survive one): a block or answer they spoil is
    // found by its check and sent again (tests/fast_write/ counts those).
    {{"--glitch", "data:3:5"}, 0, "42 sectors written and read back equal", 60 * second},
    // The drive gone or a line held during the writing.
    {{"--drive-off-at", "9000"}, 4, "no drive answers", 20 * second},
    {{"--stuck-at", "clk:9000"}, 4, "written (", 30 * second},
    {{"--stuck-at", "data:9000"}, 4, "written (", 30 * second},
    // Before anything is written.
    {{"--write-protect"}, 2, "26, WRITE PROTECT ON): nothing written", 1 * second},
    {{"--drive-off-at", "1500"}, 2, "the drive sent nothing in time (bus status 11)", 10 * second},
};

class FastWriteRow : public InTempDir, public ::testing::WithParamInterface<int> {};

TEST_P(FastWriteRow, HasItsOutcomeAndTheDiskHoldsOnlyWhatItHadOrTheImage) {
    const Row& row = rows[GetParam()];
    const Bytes image = short_image();
    reference::write_file("x.d64", image);
    const Bytes before = untouched_disk();  // its desk gone before the row's is made
    WriteDesk d(row.sim);
    const KdiskRun r = d.session.run({"1", "write", "--yes", "x.d64"});
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(row.says), std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("standard protocol"), std::string::npos) << r.out;
    EXPECT_LE(r.took, row.bound) << r.took / ms << " ms";
    EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(d.session.machine()));
    const Bytes after = d.disk_after();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < 683; i++) {
        const auto at = std::ptrdiff_t(i * 256);
        const bool old =
            std::equal(before.begin() + at, before.begin() + at + 256, after.begin() + at);
        const bool new_ =
            std::equal(image.begin() + at, image.begin() + at + 256, after.begin() + at);
        EXPECT_TRUE(old || (new_ && i < 42)) << "sector " << i << " spoilt";
        if (!old) changed++;
    }
    if (row.status == 0) {
        EXPECT_EQ(changed, 42);
    }
    if (row.status == 2) {
        EXPECT_EQ(changed, 0) << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FastWriteRow, ::testing::Range(0, int(std::size(rows))));

using FastWrite = InTempDir;

// A PC that dies in the middle of a write, as one that is killed: nothing
// more reaches the drive code (ATN left pulled half way through a block,
// or released). The next kdisk started at once finds the drive answering
// nothing, waits the drive code out and writes the whole image, without a
// power cycle.
TEST_F(FastWrite, ThePcKilledMidWriteThenARestartGetsTheDriveBack) {
    const Bytes image = short_image();
    reference::write_file("x.d64", image);
    for (const bool atn_left_pulled : {false, true}) {
        SCOPED_TRACE(atn_left_pulled ? "ATN left pulled" : "lines released");
        WriteDesk d;
        sim::Machine& m = d.session.machine();
        m.request_stop_at(m.now() + 10 * second);
        const KdiskRun stopped = d.session.run({"1", "write", "--yes", "x.d64"});
        ASSERT_EQ(stopped.status, 4) << stopped.err;
        ASSERT_TRUE(d.session.desk().dos()->board().running()) << "the drive code still runs";
        if (atn_left_pulled) {
            port_out(control_port, uint8_t(control_shadow | atn_mask));
            m.advance(10 * ms);
        }
        m.request_stop_at(sim::never);
        const KdiskRun r = d.session.run({"1", "write", "--yes", "x.d64"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("standard protocol"), std::string::npos) << r.out;
        // The drive code left showing busy holds the first message's read
        // for the driver's 35 s before the drive code is waited out.
        EXPECT_LT(r.took, 120 * second);
        const Bytes after = d.disk_after();
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 42 * 256, after.begin()));
    }
}

// The drive code's write and the block commands' leave the same disk.
TEST_F(FastWrite, LeavesTheDiskTheStandardWriteLeaves) {
    reference::write_file("x.d64", short_image());
    // One desk at a time: each installs its machine.
    const auto saved = [](std::vector<std::string> args) {
        WriteDesk d;
        EXPECT_EQ(d.session.run(args).status, 0);
        return d.disk_after();
    };
    const Bytes fast = saved({"-q", "1", "write", "--yes", "x.d64"});
    const Bytes standard = saved({"-q", "--standard", "1", "write", "--yes", "x.d64"});
    EXPECT_TRUE(fast == standard);
    EXPECT_FALSE(fast == untouched_disk());
}

// A sink that could not begin (no drive answers its identity) ends as any
// other: the PC's lines released, and the fast read's raw pass switched as
// it was (a read that follows in the same program is not slowed).
TEST_F(FastWrite, ASinkThatCouldNotBeginLeavesTheReadAsItWas) {
    sim::SimOptions o;
    o.no_drive = true;
    KdiskSession s(o);
    ASSERT_NE(bus_init(1, 1), 0);
    ASSERT_TRUE(fr_raw_read);
    EXPECT_FALSE(fast_sector_sink.begin(8));
    EXPECT_EQ(fast_sink_settled(), &fast_sector_sink);
    fast_sector_sink.end(8);
    EXPECT_TRUE(fr_raw_read);
    EXPECT_FALSE(fu_write_part);
}

}  // namespace
