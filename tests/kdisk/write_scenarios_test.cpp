// kdisk put and write under every fault of the desk that a good disk meets,
// at 1 us per port access. Each row says which exit status each command
// ends with. Every run ends within its bound and closes its logical files;
// a failure says what failed and what the disk holds: put names the file it
// leaves unclosed, or says nothing was written; write lists the sectors
// written and not written, or says nothing was. A put that ends well left a
// file that reads back whole. Then the fault goes away and the next
// command works.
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

struct Expected {
    std::set<int> put, write;
};

// Which exit statuses each command may end with. A fault that lands
// before anything is written ends with 2; one during the writing with 4.
const std::map<std::string, Expected> expected = {
    {"no_fault", {{0}, {0}}},
    {"drive_off_mid_item", {{4}, {4}}},
    {"drive_off_during_first_job", {{2, 4}, {2, 4}}},
    {"stuck_atn", {{2}, {2}}},
    {"stuck_clk", {{2}, {2}}},
    {"stuck_data", {{2}, {2}}},
    {"stuck_clk_mid_item", {{4}, {4}}},
    {"stuck_data_mid_item", {{4}, {4}}},
    {"glitch_atn", {{2, 4}, {2, 4}}},
    {"glitch_clk", {{2, 4}, {2, 4}}},
    // A flip in a byte the PC sends is not seen on the bus: the read-back
    // compare of write finds a sector so spoilt (4).
    {"glitch_data", {{0, 2, 4}, {0, 2, 4}}},
    {"short_stalls_and_irq", {{0}, {0}}},
    {"stalls_longer_than_a_bit", {{0, 2, 4}, {0, 2, 4}}},
    {"long_stall", {{0}, {0}}},
    {"slow_drive_1_5", {{0}, {0}}},
    {"slow_drive_3", {{0, 2, 4}, {0, 2, 4}}},
    {"no_drive", {{2}, {2}}},
    {"wrong_cable", {{2}, {2}}},
    {"wrong_device", {{2}, {2}}},
    // Before anything is written, a drive that answers nothing is waited
    // for (it may run the drive code of a PC that died) and asked again: one
    // switched on meanwhile answers then, and the command goes on.
    {"drive_switched_on_mid_session", {{0, 2}, {0, 2}}},
};

// An image whose error bytes leave 40 sectors to write (tracks 1 and 2),
// the rest as the disk has them: a write of a few seconds of drive time.
std::vector<std::uint8_t> short_image() {
    std::vector<std::uint8_t> image = faults::pattern(174848, 9);
    std::vector<std::uint8_t> errors(683, 0x02);
    for (int i = 0; i < 40; i++) errors[std::size_t(i)] = 0x01;
    image.insert(image.end(), errors.begin(), errors.end());
    return image;
}

const std::vector<std::uint8_t> put_bytes = faults::pattern(1500, 4);  // 6 blocks

sim::SimOptions base_options() {
    sim::SimOptions o;
    o.disk_path = faults::disk_file(Disk::good);
    o.machine.io_ns = 1000;
    return o;
}

// write runs through the drive code by default; the rows run it the
// standard way (--standard) too.
enum Command { PUT, WRITE, WRITE_STANDARD };

std::vector<std::string> command_for(Command c) {
    if (c == PUT) return {"-q", "1", "put", "new.prg"};
    if (c == WRITE_STANDARD) return {"-q", "--standard", "1", "write", "--yes", "x.d64"};
    return {"-q", "1", "write", "--yes", "x.d64"};
}

void write_inputs() {
    reference::write_file("new.prg", put_bytes);
    reference::write_file("x.d64", short_image());
}

// The fault-free run of a command: when it starts, how long it takes.
const KdiskRun& clean(Command put) {
    static std::map<Command, KdiskRun> cache;
    auto found = cache.find(put);
    if (found != cache.end()) return found->second;
    reference::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    write_inputs();
    KdiskSession s(base_options());
    const KdiskRun r = s.run(command_for(put));
    EXPECT_EQ(r.status, 0) << r.err;
    std::filesystem::current_path(previous);
    return cache[put] = r;
}

// The driver waits for a busy drive to begin an exchange for about 35 s,
// once until a byte goes through again; a stop (the failed byte, then the
// CLOSE of each file) meets that wait up to three times, and the answer
// waited for after it a few seconds more: the run ends within the clean
// run's time and 150 s.
constexpr sim::Nanos after_clean_run = 150 * second;
// The standard write's read-back: a line held from the middle of a U1's
// buffer read meets that wait three times inside the read, then once at
// each CLOSE (measured: 176 s after the line stuck).
constexpr sim::Nanos after_clean_standard_run = 190 * second;

struct Case {
    const Row* row;
    Command command;
};

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Row& row : faults::rows())
        if (row.disk == Disk::good)
            for (Command c : {PUT, WRITE, WRITE_STANDARD}) cases.push_back({&row, c});
    return cases;
}

const char* command_name(Command c) {
    return c == PUT ? "_put" : c == WRITE ? "_write" : "_write_standard";
}

class WriteScenarios : public InTempDir, public ::testing::WithParamInterface<Case> {};

TEST_P(WriteScenarios, EndAsTheRowSaysAndSayWhatTheDiskHolds) {
    const Row& row = *GetParam().row;
    const Command command = GetParam().command;
    const bool put = command == PUT;
    ASSERT_EQ(expected.count(row.name), 1u) << row.name << " has no expected outcome";
    const KdiskRun& c = clean(command);
    write_inputs();

    sim::SimOptions o = base_options();
    if (row.args) {
        auto args = row.args(c.started, c.took);
        const auto error = sim::parse_sim_options(args, o);
        ASSERT_FALSE(error) << *error;
        o.disk_path = faults::disk_file(row.disk);
        o.machine.io_ns = 1000;
    }
    o.no_drive = row.no_drive;
    KdiskSession s(o);
    std::vector<std::string> args = command_for(command);
    args.insert(args.begin(),
                {"--cable", std::to_string(row.cable), "--device", std::to_string(row.device)});
    const KdiskRun r = s.run(args);

    RecordProperty("exit_status", r.status);
    const std::set<int>& allowed = put ? expected.at(row.name).put : expected.at(row.name).write;
    EXPECT_EQ(allowed.count(r.status), 1u) << row.name << ": status " << r.status << "\n" << r.err;
    EXPECT_LE(r.took,
              c.took + (command == WRITE_STANDARD ? after_clean_standard_run : after_clean_run))
        << r.took / ms << " ms";
    if (r.status != 0) {
        EXPECT_NE(r.err, "") << "a failure says what failed";
    }
    if (r.status == 4 && put) {
        EXPECT_NE(r.err.find("\"NEW\""), std::string::npos) << "names the file left\n" << r.err;
    }
    if (r.status == 4 && !put) {
        EXPECT_TRUE(r.err.find("kdisk: write: written") != std::string::npos ||
                    r.err.find("kdisk: write: perhaps written") != std::string::npos ||
                    r.err.find("reading back") != std::string::npos)
            << "lists what was written\n"
            << r.err;
    }
    EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine()));
    EXPECT_TRUE(faults::ports_allowed(s.machine()));

    if (row.no_drive || row.stays) return;
    faults::clear_fault(s.desk(), s.machine(), false);
    if (put && r.status == 0) {
        const KdiskRun get = s.run({"-q", "1", "get", "NEW", "back.prg"});
        EXPECT_EQ(get.status, 0) << get.err;
        EXPECT_EQ(reference::read_file("back.prg"), put_bytes);
    }
    const KdiskRun next = s.run({"1", "status"});
    EXPECT_EQ(next.status, 0) << "then: " << next.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteScenarios, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                             return std::string(info.param.row->name) +
                                    command_name(info.param.command);
                         });

}  // namespace
