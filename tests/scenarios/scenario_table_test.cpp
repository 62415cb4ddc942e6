// Menu items (1) to (4) under every fault the desk can produce, at 0.5, 1
// and 2 us per port access. Each row says what each item is to show: it
// works, the error line with its code, or a message. Each run must end
// within its item's bound; a failure must show the error line or a message,
// and a run that shows none must have given exactly what the disk holds;
// "testdisk.d64" is the disk, or shorter with the error line, or absent;
// the keyboard is on and every logical file closed; only the timer, port
// 0x61, the keyboard controller and the parallel port were written. Then
// the fault goes away (glitches stop, the broken device leaves, the drive
// is switched on again, the right cable or device is given) and the next
// menu item works.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/fault_scenarios.h"
#include "tests/scenarios/scenario_desk.h"

namespace {

using faults::Disk;
using faults::disk_file;
using faults::first_file;
using faults::make_disk;
using faults::Row;
using scenario::ItemRun;
using scenario::ms;
using scenario::second;
using scenario::Session;

// The first sectors of the disk as the drive reads them (error bytes aside).
std::vector<std::uint8_t> disk_start(Disk kind) {
    auto bytes = make_disk(kind).file_bytes();
    bytes.resize(scenario::disk_read_sectors * 256);
    return bytes;
}

// What a fault-free run of each item gives at a port access cost.
struct Clean {
    ItemRun runs[5];
};

sim::SimOptions base_options(sim::Nanos io_ns, Disk disk) {
    sim::SimOptions o;
    o.disk_path = disk_file(disk);
    o.machine.io_ns = io_ns;
    return o;
}

const Clean& clean(sim::Nanos io_ns) {
    static std::map<sim::Nanos, Clean> cache;
    auto found = cache.find(io_ns);
    if (found != cache.end()) return found->second;
    Clean c;
    for (int item = 1; item <= 4; item++) {
        Session s(base_options(io_ns, Disk::good));
        EXPECT_EQ(bus_init(1, 1), 0x37A);
        c.runs[item] = s.run(item, 8);
        EXPECT_FALSE(c.runs[item].error_line) << c.runs[item].text;
    }
    return cache[io_ns] = c;
}

// What an item shows under a fault: "works" (its result checked equal to
// the fault-free run's), "error N" (the menu loop's error line) or
// "message M" (M, a failure message, shown without the error line); item (3)
// adds the image it left, ", N sectors" or ", no image".
using Outcomes = std::array<const char*, 4>;

// An item whose outcome differs at one access cost.
struct AtCost {
    sim::Nanos io_ns;
    int item;
    const char* outcome;
};

struct Expected {
    Outcomes items;  // items (1) to (4)
    std::vector<AtCost> at_cost = {};
};

const Outcomes all_work = {"works", "works", "works, 21 sectors", "works"};
// Nobody takes the first command (a line held from the start, or no drive
// of that number): an open's LISTEN is refused; item (4) opens with no
// name, so its first command is the TALK, which times out.
const Outcomes held_line = {"error 1", "error 1", "error 1, no image", "error 10"};
const Outcomes nobody_answers = {"error 5", "error 5", "error 5, no image", "error 5"};
// Item (3)'s image holds the whole sectors before the one whose transfer
// broke off, never that one.
const Outcomes held_mid_item = {"error 10", "error 11", "error 11, 14 sectors", "error 11"};

// Each fault row's outcomes (the rows: testkit/fault_scenarios.h).
const std::map<std::string, Expected> expected = {
    {"no_fault", {all_work}},
    {"drive_off_mid_item", {{"error 10", "error 11", "error 11, 16 sectors", "error 11"}}},
    {"drive_off_during_first_job", {{"error 10", "error 5", "error 11, 2 sectors", "error 11"}}},
    {"stuck_atn", {held_line}},
    {"stuck_clk", {held_line}},
    {"stuck_data", {held_line}},
    {"stuck_clk_mid_item", {held_mid_item}},
    {"stuck_data_mid_item", {held_mid_item}},
    {"glitch_atn",
     {{"error 11", "error 10", "error 10, no image", "error 11"},
      {{1000, 1, "error 10"}, {2000, 3, "error 5, no image"}}}},
    {"glitch_clk", {{"error 11", "error 11", "error 11, no image", "error 11"}}},
    // A glitch inside a bit the PC receives is seen (DATA must hold still
    // while CLK is released). One inside a bit the PC sends flips what the
    // drive takes and nothing on the bus shows it; with this seed none
    // changes a command into another valid one.
    {"glitch_data", {{"error 2", "error 11", "error 2, no image", "error 2"}, {{500, 4, "works"}}}},
    {"short_stalls_and_irq", {all_work}},
    {"stalls_longer_than_a_bit",
     {{"error 11", "error 11", "error 11, 4 sectors", "error 11"},
      {{500, 3, "error 11, 9 sectors"}}}},
    {"long_stall", {{"works", "works", "error 11, 9 sectors", "works"}}},
    {"slow_drive_1_5", {all_work}},
    // Slower than the end-or-identify window: every byte arrives marked as
    // the last, which the listing and the message show up (item (2) shows
    // the listing's error, with the file's note).
    {"slow_drive_3", {{"error 3", "error 3", "error 3, no image", "error 3"}}},
    {"no_drive", {nobody_answers}},
    {"wrong_cable", {nobody_answers}},
    {"wrong_device", {held_line}},
    {"drive_switched_on_mid_session", {nobody_answers}},
    {"bad_sector", {{"works", "error 11", "error 14, 10 sectors", "works"}}},
    {"track_without_sync", {{"works", "error 11", "error 14, no image", "works"}}},
    {"bam_points_nowhere", {all_work}},
    {"file_chain_loops", {{"works", "error 13", "works, 21 sectors", "works"}}},
    {"file_chain_leaves_disk", {{"works", "error 11", "works, 21 sectors", "works"}}},
    {"directory_chain_loops", {{"message (listing cut)", "works", "works, 21 sectors", "works"}}},
    {"directory_chain_leaves_disk", {{"error 11", "error 11", "works, 21 sectors", "works"}}},
};

// The outcome the row expects of an item at an access cost.
std::string expected_outcome(const Row& row, int item, sim::Nanos io_ns) {
    const Expected& e = expected.at(row.name);
    for (const AtCost& c : e.at_cost)
        if (c.io_ns == io_ns && c.item == item) return c.outcome;
    return e.items[std::size_t(item - 1)];
}

// Upper bounds of an item's virtual time under any fault: one wait for a
// drive busy with a job (31 s) and the driver's other waits (about 3.5 s
// each) over the bus steps an item takes before it stops, and the drive's
// own retries of a sector that cannot be read (15.1 s each). The longest
// runs: item (1) on a looping directory stops at 1,000 lines (about 200 s);
// item (2) on a looping file stops at 683 blocks (about 505 s, plus its
// directory). A line held low ends every item within a minute of the
// moment it is held.
sim::Nanos bound(int item) {
    switch (item) {
        case 1:
            return 300 * second;
        case 2:
            return 720 * second;
        case 3:
            return 120 * second;
        default:
            return 60 * second;
    }
}

// The first of the texts the front end prints for a failure besides the
// error line that the run shows, or null.
const char* shown_message(const ItemRun& r) {
    for (const char* m :
         {"file longer than the disk: stopped", "file shorter than its directory entry",
          "(listing cut)", "cannot write", "drive: "})
        if (r.text.find(m) != std::string::npos) return m;
    return nullptr;
}

// "NN, TEXT,TT,SS" as the drive sends it, without its CR: a line of the
// text that has this form.
bool status_line(const std::string& line) {
    auto digits = [&](std::size_t at) {
        return at + 1 < line.size() && std::isdigit((unsigned char)line[at]) &&
               std::isdigit((unsigned char)line[at + 1]);
    };
    if (line.size() < 9 || !digits(0) || line[2] != ',') return false;
    const std::size_t tail = line.size() - 6;  // ",TT,SS"
    if (line[tail] != ',' || !digits(tail + 1) || line[tail + 3] != ',' || !digits(tail + 4))
        return false;
    for (std::size_t i = 3; i < tail; i++) {
        const char c = line[i];
        if (!(std::isupper((unsigned char)c) || std::isdigit((unsigned char)c) || c == ' ' ||
              c == '.'))
            return false;
    }
    return tail > 3;
}

bool status_message(const std::string& text) {
    std::size_t from = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        if (status_line(text.substr(from, end - from))) return true;
        from = end + 1;
    }
    return false;
}

// Item (3)'s image in the outcome: ", N sectors" or ", no image".
std::string image_outcome(const ItemRun& r) {
    if (!r.image_written) return ", no image";
    const std::size_t sectors = r.image.size() / 256;
    return ", " + std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors");
}

class ScenarioTable : public ::testing::TestWithParam<faults::Case> {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(cwd_.path);  // where item (3) writes its image
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    // What a run that shows no failure must have given.
    void expect_right(const ItemRun& r, const Clean& c, Disk disk, const std::string& where) {
        switch (r.item) {
            case 1:
                EXPECT_EQ(r.text, c.runs[1].text) << where;
                break;
            case 2:
                EXPECT_EQ(r.loaded, first_file()) << where;
                break;
            case 3:
                EXPECT_TRUE(r.image_written) << where;
                EXPECT_EQ(r.image, disk_start(disk)) << where;
                break;
            case 4:
                EXPECT_TRUE(status_message(r.text)) << where << r.text;
                break;
        }
    }

    reference::TempDir cwd_;
    std::filesystem::path previous_;
};

TEST_P(ScenarioTable, ItemsFailVisiblyAndTheNextOneWorks) {
    const Row& row = *GetParam().row;
    const sim::Nanos io_ns = GetParam().io_ns;
    ASSERT_EQ(expected.count(row.name), 1u) << row.name << " has no expected outcomes";
    const Clean& c = clean(io_ns);
    for (int item = 1; item <= 4; item++) {
        const std::string where = std::string(row.name) + ", item (" + std::to_string(item) + ")";
        sim::SimOptions o = base_options(io_ns, row.disk);
        o.no_drive = row.no_drive;
        if (row.args) {
            // The item starts once bus_init has calibrated, as in the
            // fault-free run.
            auto args = row.args(c.runs[item].started, c.runs[item].took);
            args.push_back("1");
            const auto error = sim::parse_sim_options(args, o);
            ASSERT_FALSE(error) << *error;
            o.disk_path = disk_file(row.disk);
            o.machine.io_ns = io_ns;
            o.no_drive = row.no_drive;
        }
        Session s(o);
        ASSERT_EQ(bus_init(1, std::uint8_t(row.cable)), 0x37A);
        const ItemRun r = s.run(item, row.device);

        EXPECT_LE(r.took, bound(item)) << where << ": " << r.took / ms << " ms";
        if (!o.stuck_lines.empty()) {
            const sim::Nanos held = std::max(o.stuck_lines.front().from, r.started);
            EXPECT_LE(r.started + r.took - held, 60 * second)
                << where << ": " << (r.started + r.took - held) / ms << " ms after the line held";
        }
        const char* message = shown_message(r);
        const bool failed = r.error_line || message;
        if (!failed) expect_right(r, c, row.disk, where);
        std::string outcome = r.error_line ? "error " + std::to_string(r.status)
                              : failed     ? std::string("message ") + message
                                           : "works";
        if (item == 3) outcome += image_outcome(r);
        EXPECT_EQ(outcome, expected_outcome(row, item, io_ns)) << where;
        RecordProperty("item" + std::to_string(item), outcome);  // for the test report
        if (item == 3 && r.image_written && r.image != disk_start(row.disk)) {
            EXPECT_TRUE(r.error_line) << where << ": a wrong image without the error line";
            EXPECT_LT(r.image.size(), disk_start(row.disk).size() + 1) << where;
        }
        if (item == 3 && r.image_written) {
            // Whole sectors only, each as the disk has it; none is no image.
            const auto disk = disk_start(row.disk);
            EXPECT_EQ(r.image.size() % 256, 0u) << where;
            EXPECT_GT(r.image.size(), 0u) << where;
            EXPECT_TRUE(std::equal(r.image.begin(), r.image.end(), disk.begin())) << where;
        }
        // A damaged disk in a sound drive: where the read stopped, the
        // drive's message says why.
        if (item == 3 && row.disk != Disk::good && !row.args && r.error_line) {
            EXPECT_NE(r.text.find("drive: "), std::string::npos) << where << "\n" << r.text;
        }
        EXPECT_TRUE(Session::keyboard_on_and_files_closed(s.machine())) << where;
        EXPECT_TRUE(faults::ports_allowed(s.machine())) << where;

        // The fault goes away; the next item works.
        if (row.no_drive || row.stays) continue;  // nothing to switch on, nothing to mend
        const bool bad_disk = row.disk != Disk::good;
        faults::clear_fault(s.desk(), s.machine(), bad_disk);
        if (row.cable != 1) {
            ASSERT_EQ(bus_init(1, 1), 0x37A);
        }
        const int next = bad_disk ? 4 : item % 4 + 1;
        const ItemRun n = s.run(next, 8);
        const std::string next_where = where + ", then item (" + std::to_string(next) + ")";
        EXPECT_FALSE(n.error_line) << next_where << "\n" << n.text;
        expect_right(n, c, Disk::good, next_where);
        EXPECT_TRUE(Session::keyboard_on_and_files_closed(s.machine())) << next_where;
    }
}

const sim::Nanos costs[] = {500, 1000, 2000};

INSTANTIATE_TEST_SUITE_P(Faults, ScenarioTable, ::testing::ValuesIn(faults::all_cases()),
                         faults::case_name);

}  // namespace
