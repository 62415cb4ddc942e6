// The fast read's scenario table: a whole read session (upload, read,
// stop) of tracks 1 and 2 under each fault the simulated desk can make,
// each row with its outcome. In every row a sector taken as read is the
// disk's, the time is bounded, and the drive ends in its DOS or off.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "kdisk/fast/fast_session.h"
#include "testkit/sim_pc.h"

namespace {

constexpr sim::Nanos ms = 1'000'000, us = 1'000;
// The upload (the loader, then the parts through it) ends near 2.4 s:
// faults that are to hit the fast transfer begin after it.
constexpr sim::Nanos transfer = 2'500 * ms;

struct Row {
    std::string name;
    sim::Nanos io_ns = 1000;
    sim::Nanos irq_ns = 0;
    std::vector<sim::Stall> stalls;
    std::optional<sim::GlitchSetting> glitch;  // from `transfer` on
    std::optional<sim::StuckSetting> stuck;
    std::optional<sim::Nanos> drive_off_at;
    int16_t result = FS_OK;
    int restarts = 0;
    int min_resends = 0;  // frames the check must have caught
};

std::vector<Row> rows() {
    using sim::Line;
    std::vector<Row> t;
    for (sim::Nanos cost : {300, 500, 1000, 2000, 10000}) {
        Row r;
        r.name = "port access cost";
        r.io_ns = cost;
        t.push_back(r);
    }
    {
        Row r;
        r.name = "timer interrupts of 60 us";
        r.irq_ns = 60 * us;
        t.push_back(r);
    }
    {
        Row r;
        r.name = "stalls of 5 us to 0.5 s, at least 1 ms apart";
        for (int i = 0; i < 30; i++) {
            r.stalls.push_back(
                {transfer + i * 97 * ms, sim::Nanos(5 * us + (i * 7919 % 500) * ms)});
        }
        for (std::size_t i = 1; i < r.stalls.size(); i++) {
            r.stalls[i].at =
                std::max(r.stalls[i].at, r.stalls[i - 1].at + r.stalls[i - 1].length + ms);
        }
        t.push_back(r);
    }
    {
        Row r;
        r.name = "a stall of 9 s: the drive code is started again";
        r.stalls.push_back({transfer + 300 * ms, 9'000 * ms});
        r.restarts = 1;
        t.push_back(r);
    }
    const char* names[] = {"ATN", "CLK", "DATA"};
    for (Line line : {Line::atn, Line::clk, Line::data}) {
        // A few a frame: caught by the frames' sums and sent again.
        Row r;
        r.name = std::string("glitches on ") + names[int(line)] + ", 100 a second";
        r.glitch = sim::GlitchSetting{line, 100, 3};
        r.min_resends = 1;
        t.push_back(r);
        // Every frame hit: the read gives up; the drive code ends itself.
        r.name = std::string("glitches on ") + names[int(line)] + ", 2,000 a second";
        r.glitch = sim::GlitchSetting{line, 2000, 3};
        r.result = FS_LOST;
        t.push_back(r);
    }
    for (Line line : {Line::clk, Line::data}) {
        Row r;
        r.name = "a line stuck during the transfer";
        r.stuck = sim::StuckSetting{line, transfer + 200 * ms};
        r.result = FS_LOST;
        t.push_back(r);
    }
    {
        Row r;
        r.name = "the drive switched off during the transfer";
        r.drive_off_at = transfer + 200 * ms;
        r.result = FS_LOST;
        t.push_back(r);
    }
    return t;
}

struct RowRun {
    int16_t result = -1;
    fs_stats stats{};
    int wrong = 0;  // sectors taken as read that are not the disk's
    int missing = 0;
    sim::Nanos took = 0;
    bool dos_answers = false;
};

RowRun run(const Row& row) {
    sim::MachineConfig config;
    config.io_ns = row.io_ns;
    config.irq_ns = row.irq_ns;
    config.stalls = row.stalls;
    test::SimPc pc(config);
    auto dos = sim::make_drive_dos(sim::make_demo_disk());
    dos->mechanics().power_on();
    sim::DrivePower power(pc.bus(), *dos, sim::DriveConfig{});
    std::unique_ptr<sim::LineGlitches> glitches;
    std::unique_ptr<sim::StuckLine> stuck;
    if (row.glitch) {
        pc.bus().schedule(transfer, [&] {
            glitches = std::make_unique<sim::LineGlitches>(pc.bus(), *row.glitch);
        });
    }
    if (row.stuck) stuck = std::make_unique<sim::StuckLine>(pc.bus(), *row.stuck);
    if (row.drive_off_at) power.switch_off_at(*row.drive_off_at);
    EXPECT_EQ(bus_init(1, 1), 0x37A);

    std::vector<fr_sector> list;
    for (int t = 1; t <= 2; t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++)
            list.push_back({uint8_t(t), uint8_t(s)});
    }
    std::vector<std::uint8_t> data(list.size() * 256), codes(list.size(), FR_PENDING);
    RowRun r;
    r.result =
        fast_read_list(8, list.data(), uint16_t(list.size()), data.data(), codes.data(), &r.stats);
    r.took = pc.machine().now();
    for (std::size_t i = 0; i < list.size(); i++) {
        if (codes[i] == FR_PENDING) {
            r.missing++;
            continue;
        }
        const auto want = dos->image().sector(list[i].track, list[i].sector);
        if (codes[i] != 0 || !std::equal(want.begin(), want.end(), data.begin() + i * 256))
            r.wrong++;
    }
    if (glitches) glitches->stop();
    if (stuck) stuck->remove();
    if (power.on()) {
        // A read that gave up may leave the drive code waiting out its
        // silence limit.
        if (r.result != FS_OK) pc.machine().advance(1'500 * ms);
        // A glitch on ATN just before the faults end can leave the DOS
        // inside a command of its own, so that the first read of its
        // message fails on the bus; the next one must answer (as kdisk's
        // table asks too, tests/kdisk_read/fault_rows.h).
        char text[81] = "";
        for (int tries = 0; tries < 2 && std::string(text).rfind("00,", 0) != 0; tries++) {
            bus_set_status(BUS_OK);
            read_drive_status(8, text, sizeof text);
        }
        r.dos_answers = std::string(text).rfind("00,", 0) == 0 && !dos->board().running();
    }
    return r;
}

TEST(FastReadFaultTable, EachFaultHasItsOutcomeAndNoWrongSector) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name + " (io " + std::to_string(row.io_ns) + " ns)");
        const RowRun r = run(row);
        EXPECT_EQ(r.result, row.result);
        EXPECT_EQ(r.wrong, 0);
        if (row.result == FS_OK) {
            EXPECT_EQ(r.missing, 0);
            EXPECT_EQ(r.stats.restarts, row.restarts);
            EXPECT_GE(r.stats.resends, row.min_resends);
            // Without glitches every edge is answered within the PC's wait.
            if (!row.glitch) {
                EXPECT_EQ(r.stats.resends, 0);
            }
        }
        EXPECT_LT(r.took, 60'000 * ms) << "bounded time";
        if (!row.drive_off_at) {
            EXPECT_TRUE(r.dos_answers) << "the drive back in its DOS";
        }
    }
}

}  // namespace
