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
#include "testkit/fast_session_rows.h"
#include "testkit/sim_pc.h"

namespace {

constexpr sim::Nanos ms = 1'000'000, us = 1'000;
// The upload with the write part ends near 2.3 s: faults that are to hit
// the writing begin after it.
constexpr sim::Nanos transfer = 2'500 * ms;

using Row = test::FastSessionRow;

std::vector<Row> rows() {
    return test::fast_session_rows(transfer, 200 * us, "writing");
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
    test::FastSessionDesk desk(row, transfer);
    test::SimPc& pc = desk.pc;
    sim::Dos1541* dos = desk.dos.get();
    const sim::D64Image before = dos->image();
    EXPECT_EQ(bus_init(1, 1), 0x37A);

    const bool raw_was = fr_raw_read;
    fr_raw_read = false;
    fu_write_part = true;
    RowRun r;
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
    // A write that gave up may leave the drive code waiting out its silence
    // limit, and its job.
    r.dos_answers = desk.dos_answers_after(r.result != FS_OK ? 2'500 * ms : 0, 1);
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
