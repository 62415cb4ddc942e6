// Menu items (1) to (4) under every fault the desk can produce, at 0.5, 1
// and 2 us per port access. Each run must end within its item's bound; a
// failure must show the error line or a message, and a run that shows none
// must have given exactly what the disk holds; "testdisk.d64" is the disk,
// or shorter with the error line, or absent; the keyboard is on and every
// logical file closed; only the timer, port 0x61, the keyboard controller
// and the parallel port were written. Then the fault goes away (glitches
// stop, the broken device leaves, the drive is switched on again, the right
// cable or device is given) and the next menu item works.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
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

// Upper bounds of an item's virtual time under any fault: the driver's
// waits (about 3.5 s each) times the bus steps an item takes before it
// stops, and the drive's own retries of a sector that cannot be read
// (about 10 s each). The longest runs: item (1) on a looping directory
// stops at 1,000 lines (about 200 s); item (2) on a looping file stops at
// 683 blocks (about 505 s, plus its directory).
sim::Nanos bound(int item) {
    switch (item) {
        case 1:
            return 300 * second;
        case 2:
            return 720 * second;
        case 3:
            return 120 * second;
        default:
            return 30 * second;
    }
}

// Texts the front end prints for a failure besides the error line.
bool shows_message(const ItemRun& r) {
    for (const char* m :
         {"file longer than the disk: stopped", "file shorter than its directory entry",
          "(listing cut)", "cannot write", "drive: "})
        if (r.text.find(m) != std::string::npos) return true;
    return false;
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
        const bool failed = r.error_line || shows_message(r);
        if (!failed) expect_right(r, c, row.disk, where);
        // The outcome, for the test report (--gtest_output=xml).
        std::string outcome = r.error_line ? "error " + std::to_string(r.status)
                              : failed     ? "message"
                                           : "works";
        if (item == 3)
            outcome += r.image_written ? ", " + std::to_string(r.image.size() / 256) + " sectors"
                                       : ", no image";
        RecordProperty("item" + std::to_string(item), outcome);
        if (item == 3 && r.image_written && r.image != disk_start(row.disk)) {
            EXPECT_TRUE(r.error_line) << where << ": a wrong image without the error line";
            EXPECT_LT(r.image.size(), disk_start(row.disk).size() + 1) << where;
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

INSTANTIATE_TEST_SUITE_P(Faults, ScenarioTable, ::testing::ValuesIn(faults::all_cases()),
                         faults::case_name);

}  // namespace
