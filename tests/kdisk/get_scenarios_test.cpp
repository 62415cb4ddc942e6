// kdisk get under every fault the desk can produce (the rows KESTREL's menu
// items meet too), at 0.5, 1 and 2 us per port access. Each row says which
// exit status it must end with; every run ends within its bound, writes the
// file exactly or leaves no file at all (no partial file, no temporary
// one), closes its logical files and turns the keyboard back on. Then the
// fault goes away and the next command works on the same drive.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testkit/fault_scenarios.h"
#include "tests/kdisk/kdisk_session.h"

namespace {

using faults::Disk;
using faults::Row;
using kdisk_test::InTempDir;
using kdisk_test::KdiskRun;
using kdisk_test::KdiskSession;
using kdisk_test::ms;
using kdisk_test::second;

// Which exit statuses each row may end with. A fault that breaks a
// transfer where it lands may end the directory read (2: nothing of the
// file was done) or the file's (4).
const std::map<std::string, std::set<int>> expected = {
    {"no_fault", {0}},
    {"drive_off_mid_item", {4}},
    {"drive_off_during_first_job", {2}},
    {"stuck_atn", {2}},
    {"stuck_clk", {2}},
    {"stuck_data", {2}},
    {"stuck_clk_mid_item", {4}},
    {"stuck_data_mid_item", {4}},
    // 300 pulls a second: the listing (2) or the file (4) breaks off where
    // the first one lands that the PC sees.
    {"glitch_atn", {2, 4}},
    {"glitch_clk", {2, 4}},
    {"glitch_data", {2, 4}},
    {"short_stalls_and_irq", {0}},
    // A stall longer than a bit inside a byte the drive sends loses that
    // bit: the listing (2) or the file (4) breaks off where it hits.
    {"stalls_longer_than_a_bit", {2, 4}},
    {"long_stall", {0}},
    {"slow_drive_1_5", {0}},
    // Every byte comes marked as the last: the listing's end comes early.
    {"slow_drive_3", {2}},
    {"no_drive", {2}},
    {"wrong_cable", {2}},
    {"wrong_device", {2}},
    {"drive_switched_on_mid_session", {2}},
    {"bad_sector", {3}},
    {"track_without_sync", {3}},
    // The DOS never follows the BAM's link: the directory is at 18/1.
    {"bam_points_nowhere", {0}},
    {"file_chain_loops", {4}},
    // The drive tries a sector off the disk for 15 s: a wait that outlasts
    // it reads the drive's 20 (3); a shorter one sees the bus fail (4).
    {"file_chain_leaves_disk", {3, 4}},
    {"directory_chain_loops", {0}},
    {"directory_chain_leaves_disk", {3}},
};

sim::SimOptions base_options(sim::Nanos io_ns, Disk disk) {
    sim::SimOptions o;
    o.disk_path = faults::disk_file(disk);
    o.machine.io_ns = io_ns;
    return o;
}

const std::vector<std::string> get_first = {"-q", "1", "get", "FIRST", "out.prg"};

// The fault-free run at an access cost: when it starts, how long it takes.
const KdiskRun& clean(sim::Nanos io_ns) {
    static std::map<sim::Nanos, KdiskRun> cache;
    auto found = cache.find(io_ns);
    if (found != cache.end()) return found->second;
    reference::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    KdiskSession s(base_options(io_ns, Disk::good));
    const KdiskRun r = s.run(get_first);
    EXPECT_EQ(r.status, 0) << r.err;
    std::filesystem::current_path(previous);
    return cache[io_ns] = r;
}

// A file a long way round its chain (683 blocks) and a directory read to
// its line bound take minutes; nothing else comes near.
constexpr sim::Nanos bound = 720 * second;

class GetScenarios : public InTempDir, public ::testing::WithParamInterface<faults::Case> {};

TEST_P(GetScenarios, EndAsTheRowSaysAndTheNextCommandWorks) {
    const Row& row = *GetParam().row;
    const sim::Nanos io_ns = GetParam().io_ns;
    ASSERT_EQ(expected.count(row.name), 1u) << row.name << " has no expected outcome";
    const KdiskRun& c = clean(io_ns);

    sim::SimOptions o = base_options(io_ns, row.disk);
    if (row.args) {
        auto args = row.args(c.started, c.took);
        const auto error = sim::parse_sim_options(args, o);
        ASSERT_FALSE(error) << *error;
        o.disk_path = faults::disk_file(row.disk);
        o.machine.io_ns = io_ns;
    }
    o.no_drive = row.no_drive;
    KdiskSession s(o);
    std::vector<std::string> args = get_first;
    args.insert(args.begin(),
                {"--cable", std::to_string(row.cable), "--device", std::to_string(row.device)});
    const KdiskRun r = s.run(args);

    RecordProperty("exit_status", r.status);
    EXPECT_EQ(expected.at(row.name).count(r.status), 1u)
        << row.name << ": status " << r.status << "\n"
        << r.err;
    EXPECT_LE(r.took, bound) << r.took / ms << " ms";
    if (r.status == 0) {
        EXPECT_EQ(reference::read_file("out.prg"), faults::first_file());
        EXPECT_EQ(listed(), std::vector<std::string>{"out.prg"});
    } else {
        EXPECT_NE(r.err, "") << "a failure says what failed";
        EXPECT_TRUE(listed().empty()) << "a failed get leaves no file";
    }
    EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine()));
    EXPECT_TRUE(faults::ports_allowed(s.machine()));

    // The fault goes away; the next command works.
    if (row.no_drive || row.stays) return;
    const bool bad_disk = row.disk != Disk::good;
    faults::clear_fault(s.desk(), s.machine(), bad_disk);
    std::filesystem::remove("out.prg");
    const KdiskRun next =
        bad_disk ? s.run({"1", "status"}) : s.run({"-q", "1", "get", "SECOND", "second.seq"});
    EXPECT_EQ(next.status, 0) << "then: " << next.err;
    if (!bad_disk) {
        EXPECT_EQ(reference::read_file("second.seq"), faults::pattern(300, 5));
    }
    EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine()));
}

INSTANTIATE_TEST_SUITE_P(Faults, GetScenarios, ::testing::ValuesIn(faults::all_cases()),
                         faults::case_name);

}  // namespace
