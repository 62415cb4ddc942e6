// The faults the simulated desk can produce, as one list for every
// scenario table (KESTREL's menu items, kdisk's commands): a disk damaged in
// each way a drive meets, and each fault option as kestrel-sim's options
// made from the moment a run starts and the time its fault-free run takes.
// A table takes every row and says what each row's outcome must be.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drive/bus/bus.h"
#include "drive/disk/d64_writer.h"
#include "platform/sim/machine.h"
#include "programs/sim-desk/desk.h"
#include "testkit/reference_tools.h"

namespace faults {

constexpr sim::Nanos ms = 1'000'000;

inline std::vector<std::uint8_t> pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; i++) data[i] = std::uint8_t(i * 13 + seed);
    return data;
}

inline const std::vector<std::uint8_t>& first_file() {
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

// Two files on track 1, FIRST (first_file(), three blocks) and SECOND (300
// bytes), where the whole-disk read of a table reaches: every other track
// but the directory's is taken.
inline sim::D64Image make_disk(Disk kind) {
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

inline const std::string& disk_file(Disk kind) {
    static reference::TempDir dir;
    static std::map<Disk, std::string> paths;
    auto& path = paths[kind];
    if (path.empty()) {
        path = (dir.path / ("disk" + std::to_string(int(kind)) + ".d64")).string();
        reference::write_file(path, make_disk(kind).file_bytes());
    }
    return path;
}

// A fault as kestrel-sim's options, made from the moment at which the run
// starts and the time its fault-free run takes.
using FaultArgs = std::function<std::vector<std::string>(sim::Nanos start, sim::Nanos took)>;

inline std::string at_ms(sim::Nanos t) {
    return std::to_string(t / ms);
}

struct Row {
    const char* name;
    Disk disk = Disk::good;
    FaultArgs args = nullptr;
    int cable = 1;            // the cable the program is told of (the desk's is X1541, 1)
    std::uint8_t device = 8;  // the device the program is told of (the drive is 8)
    bool no_drive = false;
    // The fault is the drive itself and does not go away.
    bool stays = false;
};

inline FaultArgs at_fraction(const char* option, double fraction, const char* prefix = "") {
    return [=](sim::Nanos start, sim::Nanos took) {
        return std::vector<std::string>{
            option, prefix + at_ms(start + sim::Nanos(double(took) * fraction))};
    };
}
inline FaultArgs fixed(std::vector<std::string> args) {
    return [=](sim::Nanos, sim::Nanos) { return args; };
}

inline const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {"no_fault"},
        {"drive_off_mid_item", Disk::good, at_fraction("--drive-off-at", 0.8)},
        {"drive_off_during_first_job", Disk::good, at_fraction("--drive-off-at", 0.2)},
        {"stuck_atn", Disk::good, fixed({"--stuck", "atn"})},
        {"stuck_clk", Disk::good, fixed({"--stuck", "clk"})},
        {"stuck_data", Disk::good, fixed({"--stuck", "data"})},
        {"stuck_clk_mid_item", Disk::good, at_fraction("--stuck-at", 0.7, "clk:")},
        {"stuck_data_mid_item", Disk::good, at_fraction("--stuck-at", 0.7, "data:")},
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
                 a.push_back(at_ms(start + took * sim::Nanos(i) / 10) + ":" +
                             std::to_string(5 * i));
             }
             return a;
         }},
        {"stalls_longer_than_a_bit", Disk::good,
         [](sim::Nanos start, sim::Nanos took) {
             std::vector<std::string> a;
             for (int i = 1; i < 10; i++) {
                 a.push_back("--stall");
                 a.push_back(at_ms(start + took * sim::Nanos(i) / 10) + ":" +
                             std::to_string(90 * i));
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
    return all;
}

// Every row at 0.5, 1 and 2 us per port access, named "row_1000ns".
struct Case {
    const Row* row;
    sim::Nanos io_ns;
};

inline std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Row& row : rows())
        for (sim::Nanos io_ns : {500u, 1000u, 2000u}) cases.push_back({&row, io_ns});
    return cases;
}

inline std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.row->name) + "_" + std::to_string(info.param.io_ns) + "ns";
}

// Only the timer, port 0x61, the keyboard controller and LPT1 were written.
inline bool ports_allowed(const sim::Machine& m) {
    for (std::uint16_t port : m.ports_written()) {
        const bool allowed = port == 0x40 || port == 0x42 || port == 0x43 || port == 0x61 ||
                             port == 0x64 || port == 0x378 || port == 0x37A;
        if (!allowed) return false;
    }
    return true;
}

// The fault goes away: glitches stop, broken devices leave, a drive
// without power is switched on. On a damaged disk the user switches the
// drive off and on too: a drive lost in a damaged directory answers
// nothing until then. Then the drive has its time for its self-test.
inline void clear_fault(sim::Desk& desk, sim::Machine& machine, bool damaged_disk) {
    desk.clear_faults();
    if (damaged_disk) {
        desk.drive_power()->switch_off_at(machine.now());
        desk.drive_power()->switch_on_at(machine.now());
    }
    machine.advance(2'000 * ms);
}

}  // namespace faults
