// The fast write's scenario table: a whole write session (upload, the 42
// sectors of tracks 1 and 2 written, stop) under each fault the simulated
// desk can make, each row with its outcome. In every row no sector on the
// disk is spoilt (each holds the bytes it had or the bytes sent, whole: a
// block whose sum failed never reaches a job), a sector the session took
// as written holds the bytes sent, the time is bounded, and the drive ends
// in its DOS or off.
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
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/fast/upload.h"
#include "testkit/sim_pc.h"

namespace {

constexpr sim::Nanos ms = 1'000'000, us = 1'000;
// The upload with the write part ends near 2.3 s: faults that are to hit
// the writing begin after it.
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
    int min_resends = 0;  // blocks or answers the checks must have caught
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
        r.name = "timer interrupts of 200 us";
        r.irq_ns = 200 * us;
        t.push_back(r);
    }
    {
        Row r;
        r.name = "stalls of 5 us to 0.5 s, at least 1 ms apart";
        for (int i = 0; i < 30; i++)
            r.stalls.push_back(
                {transfer + i * 97 * ms, sim::Nanos(5 * us + (i * 7919 % 500) * ms)});
        for (std::size_t i = 1; i < r.stalls.size(); i++)
            r.stalls[i].at =
                std::max(r.stalls[i].at, r.stalls[i - 1].at + r.stalls[i - 1].length + ms);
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
        Row r;
        r.name = std::string("glitches on ") + names[int(line)] + ", 100 a second";
        r.glitch = sim::GlitchSetting{line, 100, 3};
        r.min_resends = 1;
        t.push_back(r);
        // Every block or answer hit on CLK or DATA: the write gives up; the
        // drive code ends itself. On ATN the writing catches what it can
        // and loses the drive code in time; its start again cannot come
        // through: the loader sees every glitch on ATN as an edge, so
        // neither load comes whole, and the write ends, reported.
        r.name = std::string("glitches on ") + names[int(line)] + ", 2,000 a second";
        r.glitch = sim::GlitchSetting{line, 2000, 3};
        r.result = FS_LOST;
        t.push_back(r);
    }
    for (Line line : {Line::clk, Line::data}) {
        Row r;
        r.name = "a line stuck during the writing";
        r.stuck = sim::StuckSetting{line, transfer + 200 * ms};
        r.result = FS_LOST;
        t.push_back(r);
    }
    {
        Row r;
        r.name = "the drive switched off during the writing";
        r.drive_off_at = transfer + 200 * ms;
        r.result = FS_LOST;
        t.push_back(r);
    }
    return t;
}

std::vector<std::uint8_t> new_bytes(int t, int s) {
    std::vector<std::uint8_t> b(256);
    for (int i = 0; i < 256; i++) b[std::size_t(i)] = std::uint8_t(t * 31 + s * 17 + i * 5 + 3);
    return b;
}

struct RowRun {
    int16_t result = -1;
    fs_stats stats{};
    int spoilt = 0;       // sectors holding neither their old bytes nor the new
    int not_written = 0;  // taken as written ($01), and not on the disk
    int written = 0;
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
    const sim::D64Image before = dos->image();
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

    const bool raw_was = fr_raw_read;
    fr_raw_read = false;
    fu_write_part = true;
    RowRun r;
    std::vector<std::vector<std::uint8_t>> taken;
    r.result = fs_begin(8, &r.stats);
    for (int t = 1; t <= 2 && r.result == FS_OK; t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t) && r.result == FS_OK; s++) {
            uint8_t result = 0;
            r.result = fs_write(uint8_t(t), uint8_t(s), new_bytes(t, s).data(), &result, &r.stats);
            if (r.result == FS_OK && result == 0x01) r.written++;
            if (r.result == FS_OK) {
                EXPECT_EQ(result, 0x01) << t << "/" << s;
            }
        }
    }
    if (r.result == FS_OK) {
        if (!fs_end()) r.result = FS_LOST;
    } else {
        fs_abandon();
    }
    fu_write_part = false;
    fr_raw_read = raw_was;
    r.took = pc.machine().now();
    const sim::D64Image& after = dos->disk_at(pc.machine().now());
    for (int t = 1; t <= 35; t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) {
            const auto got = after.sector(t, s);
            const auto old = before.sector(t, s);
            const auto sent = new_bytes(t, s);
            const bool is_old = std::equal(got.begin(), got.end(), old.begin());
            const bool is_new = t <= 2 && std::equal(got.begin(), got.end(), sent.begin());
            if (!is_old && !is_new) r.spoilt++;
        }
    }
    if (r.result == FS_OK) {
        for (int t = 1; t <= 2; t++)
            for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) {
                const auto got = after.sector(t, s);
                const auto sent = new_bytes(t, s);
                if (!std::equal(got.begin(), got.end(), sent.begin())) r.not_written++;
            }
    }
    if (glitches) glitches->stop();
    if (stuck) stuck->remove();
    if (power.on()) {
        // A write that gave up may leave the drive code waiting out its
        // silence limit, and its job.
        if (r.result != FS_OK) pc.machine().advance(2'500 * ms);
        char text[81];
        bus_set_status(BUS_OK);
        read_drive_status(8, text, sizeof text);
        r.dos_answers = std::string(text).rfind("00,", 0) == 0 && !dos->board().running();
    }
    return r;
}

// A row a test, so that they run side by side.
class FastWriteFaultRow : public ::testing::TestWithParam<int> {};

TEST_P(FastWriteFaultRow, HasItsOutcomeAndNoSpoiltSector) {
    const Row row = rows()[std::size_t(GetParam())];
    SCOPED_TRACE(row.name + " (io " + std::to_string(row.io_ns) + " ns)");
    const RowRun r = run(row);
    EXPECT_EQ(r.result, row.result) << "resends " << r.stats.resends;
    EXPECT_EQ(r.spoilt, 0) << "a sector neither as it was nor as sent";
    if (row.result == FS_OK) {
        EXPECT_EQ(r.written, 42);
        EXPECT_EQ(r.not_written, 0);
        EXPECT_EQ(r.stats.restarts, row.restarts);
        EXPECT_GE(r.stats.resends, row.min_resends);
        // Without glitches every edge is taken within the PC's wait.
        if (!row.glitch) {
            EXPECT_EQ(r.stats.resends, 0);
        }
    }
    EXPECT_LT(r.took, 60'000 * ms) << "bounded time";
    if (!row.drive_off_at) {
        EXPECT_TRUE(r.dos_answers) << "the drive back in its DOS";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FastWriteFaultRow, ::testing::Range(0, int(rows().size())));

}  // namespace
