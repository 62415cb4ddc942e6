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
#include "testkit/fast_session_rows.h"
#include "testkit/sim_pc.h"

namespace {

constexpr sim::Nanos ms = 1'000'000, us = 1'000;
// The upload (the loader, then the parts through it) ends near 2.4 s:
// faults that are to hit the fast transfer begin after it.
constexpr sim::Nanos transfer = 2'500 * ms;

using Row = test::FastSessionRow;

std::vector<Row> rows() {
    return test::fast_session_rows(transfer, 60 * us, "transfer");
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
    test::FastSessionDesk desk(row, transfer);
    test::SimPc& pc = desk.pc;
    sim::Dos1541* dos = desk.dos.get();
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
    // A read that gave up may leave the drive code waiting out its silence
    // limit. A glitch on ATN just before the faults end can leave the DOS
    // inside a command of its own, so that the first read of its message
    // fails on the bus; the next one must answer (as kdisk's table asks
    // too, tests/kdisk_read/fault_rows.h).
    r.dos_answers = desk.dos_answers_after(r.result != FS_OK ? 1'500 * ms : 0, 2);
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
