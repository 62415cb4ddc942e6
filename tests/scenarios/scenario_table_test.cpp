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

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "tests/scenarios/scenario_desk.h"

namespace {

using scenario::ItemRun;
using scenario::ms;
using scenario::second;
using scenario::Session;

std::vector<std::uint8_t> pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; i++) data[i] = std::uint8_t(i * 13 + seed);
    return data;
}

const std::vector<std::uint8_t>& first_file() {
    static const auto data = pattern(700, 3);  // three blocks
    return data;
}

enum class Disk {
    good,
    bad_sector,
    no_sync_track,
    bam_nowhere,
    file_loops,
    file_leaves,
    dir_loops,
    dir_leaves
};

// Two files on track 1, where the whole-disk read of the table reaches:
// every other track but the directory's is taken.
sim::D64Image make_disk(Disk kind) {
    sim::D64Writer w("FAULTS DISK", "FD");
    for (int t = 2; t <= 35; t++) {
        if (t == 18) continue;
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) w.allocate(t, s);
    }
    const auto first = w.add_file("FIRST", sim::file_prg, first_file());
    w.add_file("SECOND", sim::file_seq, pattern(300, 5));
    EXPECT_TRUE(first && first->track == 1);
    sim::D64Image& image = w.image();
    // FIRST's blocks in chain order.
    std::vector<sim::TrackSector> blocks{*first};
    while (image.sector(blocks.back().track, blocks.back().sector)[0] != 0) {
        const auto s = image.sector(blocks.back().track, blocks.back().sector);
        blocks.push_back({s[0], s[1]});
    }
    EXPECT_EQ(blocks.size(), 3u);
    switch (kind) {
        case Disk::good:
            break;
        case Disk::bad_sector:
            w.set_error(blocks[1].track, blocks[1].sector, 0x05);  // 23, data checksum
            break;
        case Disk::no_sync_track:
            for (int s = 0; s < 21; s++) w.set_error(1, s, 0x03);  // 21, no sync
            break;
        case Disk::bam_nowhere:
            image.sector(18, 0)[0] = 60;
            image.sector(18, 0)[1] = 40;
            break;
        case Disk::file_loops: {
            auto last = image.sector(blocks[2].track, blocks[2].sector);
            last[0] = std::uint8_t(blocks[0].track);
            last[1] = std::uint8_t(blocks[0].sector);
            break;
        }
        case Disk::file_leaves:
            image.sector(blocks[1].track, blocks[1].sector)[0] = 50;
            break;
        case Disk::dir_loops:
            image.sector(18, 1)[0] = 18;
            image.sector(18, 1)[1] = 1;
            break;
        case Disk::dir_leaves:
            image.sector(18, 1)[0] = 18;
            image.sector(18, 1)[1] = 30;
            break;
    }
    return image;
}

const std::string& disk_file(Disk kind) {
    static reference::TempDir dir;
    static std::map<Disk, std::string> paths;
    auto& path = paths[kind];
    if (path.empty()) {
        path = (dir.path / ("disk" + std::to_string(int(kind)) + ".d64")).string();
        reference::write_file(path, make_disk(kind).file_bytes());
    }
    return path;
}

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

// A fault as kestrel-sim's options, made from the moment at which the item
// starts and the time its fault-free run takes.
using FaultArgs = std::function<std::vector<std::string>(sim::Nanos start, sim::Nanos took)>;

std::string at_ms(sim::Nanos t) {
    return std::to_string(t / ms);
}

struct Row {
    const char* name;
    Disk disk = Disk::good;
    FaultArgs args = nullptr;
    int cable = 1;            // the cable KESTREL is told of (the desk's is X1541, 1)
    std::uint8_t device = 8;  // the device KESTREL is told of (the drive is 8)
    bool no_drive = false;
    // The fault is the drive itself and does not go away.
    bool stays = false;
    // A line held low by a broken device: every item ends within a minute
    // of the moment it is held.
    bool line_held = false;
};

FaultArgs at_fraction(const char* option, double fraction, const char* prefix = "") {
    return [=](sim::Nanos start, sim::Nanos took) {
        return std::vector<std::string>{
            option, prefix + at_ms(start + sim::Nanos(double(took) * fraction))};
    };
}
FaultArgs fixed(std::vector<std::string> args) {
    return [=](sim::Nanos, sim::Nanos) { return args; };
}

const Row rows[] = {
    {"no_fault"},
    {"drive_off_mid_item", Disk::good, at_fraction("--drive-off-at", 0.8)},
    {"drive_off_during_first_job", Disk::good, at_fraction("--drive-off-at", 0.2)},
    {"stuck_atn", Disk::good, fixed({"--stuck", "atn"}), 1, 8, false, false, true},
    {"stuck_clk", Disk::good, fixed({"--stuck", "clk"}), 1, 8, false, false, true},
    {"stuck_data", Disk::good, fixed({"--stuck", "data"}), 1, 8, false, false, true},
    {"stuck_clk_mid_item", Disk::good, at_fraction("--stuck-at", 0.7, "clk:"), 1, 8, false, false,
     true},
    {"stuck_data_mid_item", Disk::good, at_fraction("--stuck-at", 0.7, "data:"), 1, 8, false, false,
     true},
    {"glitch_atn", Disk::good, fixed({"--glitch", "atn:300:7"})},
    {"glitch_clk", Disk::good, fixed({"--glitch", "clk:300:7"})},
    // A glitch inside a bit the PC receives is seen (DATA must hold still
    // while CLK is released). One inside a bit the PC sends flips what the
    // drive takes and nothing on the bus shows it; with this seed none
    // changes a command into another valid one.
    {"glitch_data", Disk::good, fixed({"--glitch", "data:300:7"})},
    {"short_stalls_and_irq", Disk::good,
     [](sim::Nanos start, sim::Nanos took) {
         std::vector<std::string> a{"--irq-us", "40"};
         for (int i = 1; i < 10; i++) {
             a.push_back("--stall");
             a.push_back(at_ms(start + took * sim::Nanos(i) / 10) + ":" + std::to_string(5 * i));
         }
         return a;
     }},
    {"stalls_longer_than_a_bit", Disk::good,
     [](sim::Nanos start, sim::Nanos took) {
         std::vector<std::string> a;
         for (int i = 1; i < 10; i++) {
             a.push_back("--stall");
             a.push_back(at_ms(start + took * sim::Nanos(i) / 10) + ":" + std::to_string(90 * i));
         }
         return a;
     }},
    {"long_stall", Disk::good,
     [](sim::Nanos start, sim::Nanos took) {
         return std::vector<std::string>{"--stall", at_ms(start + took / 2) + ":800000"};
     }},
    {"slow_drive_1_5", Disk::good, fixed({"--slow-drive", "1.5"})},
    // Slower than the end-or-identify window: every byte arrives marked as
    // the last, which the listing, the message and the file's directory
    // entry show up.
    {"slow_drive_3", Disk::good, fixed({"--slow-drive", "3"}), 1, 8, false, true},
    {"no_drive", Disk::good, nullptr, 1, 8, true},
    {"wrong_cable", Disk::good, nullptr, 0},
    {"wrong_device", Disk::good, nullptr, 1, 9},
    {"drive_switched_on_mid_session", Disk::good,
     [](sim::Nanos start, sim::Nanos) {
         return std::vector<std::string>{"--power-on-at", at_ms(start + 300 * ms)};
     }},
    {"bad_sector", Disk::bad_sector},
    {"track_without_sync", Disk::no_sync_track},
    {"bam_points_nowhere", Disk::bam_nowhere},
    {"file_chain_loops", Disk::file_loops},
    {"file_chain_leaves_disk", Disk::file_leaves},
    {"directory_chain_loops", Disk::dir_loops},
    {"directory_chain_leaves_disk", Disk::dir_leaves},
};

// Upper bounds of an item's virtual time under any fault: one wait for a
// drive busy with a job (31 s) and the driver's other waits (about
// 3.5 s each) over the bus steps an item takes before it stops, and the
// drive's own retries of a sector that cannot be read (15.1 s each). The
// longest runs: item (1) on a looping directory stops at 1,000 lines (about
// 200 s); item (2) on a looping file stops at 683 blocks (about 505 s, plus
// its directory).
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

bool ports_allowed(const sim::Machine& m) {
    for (std::uint16_t port : m.ports_written()) {
        const bool allowed = port == 0x40 || port == 0x42 || port == 0x43 || port == 0x61 ||
                             port == 0x64 || port == 0x378 || port == 0x37A;
        if (!allowed) return false;
    }
    return true;
}

struct Case {
    const Row* row;
    sim::Nanos io_ns;
};

class ScenarioTable : public ::testing::TestWithParam<Case> {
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
        if (row.line_held) {
            const sim::Nanos held = std::max(o.stuck_lines.at(0).from, r.started);
            EXPECT_LE(r.started + r.took - held, 60 * second)
                << where << ": " << (r.started + r.took - held) / ms << " ms after the line held";
        }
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
        EXPECT_TRUE(ports_allowed(s.machine())) << where;

        // The fault goes away; the next item works.
        if (row.no_drive || row.stays) continue;  // nothing to switch on, nothing to mend
        s.desk().clear_faults();
        const bool bad_disk = row.disk != Disk::good;
        if (bad_disk) {
            // The user switches the drive off and on: a drive lost in a
            // damaged directory answers nothing until then.
            s.desk().drive_power()->switch_off_at(s.machine().now());
            s.desk().drive_power()->switch_on_at(s.machine().now());
        }
        s.machine().advance(2 * second);  // a drive switched on passes its self-test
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

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Row& row : rows)
        for (sim::Nanos io_ns : {500u, 1000u, 2000u}) cases.push_back({&row, io_ns});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, ScenarioTable, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.row->name) + "_" +
                                    std::to_string(info.param.io_ns) + "ns";
                         });

}  // namespace
