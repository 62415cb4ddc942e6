// Write ($90) and verify ($A0) jobs as drive code queues them: the buffer
// written to the disk and to the surface code reads, the verify the write
// turns into, a verify of a sector changed since, the tab, sectors that do
// not exist, and the times drive-write measurements give.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drive/board/gcr.h"
#include "drive/disk/d64_writer.h"
#include "testkit/job_rig.h"

namespace {

using test::JobRig;
constexpr sim::Nanos ms = 1'000'000;

sim::D64Image formatted_disk() {
    sim::D64Writer w("WRITES", "WJ", 35);
    return w.image();
}

// A rig whose disk takes writes, the head on `track`.
struct WritableRig : JobRig {
    explicit WritableRig(int track) : JobRig(formatted_disk(), track) {
        rig.board.set_write_protected(false);
    }
};

std::vector<std::uint8_t> pattern(int seed) {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[std::size_t(i)] = std::uint8_t(seed * 7 + i * 13);
    return bytes;
}

void fill_buffer(JobRig& j, int slot, const std::vector<std::uint8_t>& bytes) {
    const auto at = std::uint16_t(sim::board::buffer_address(slot));
    for (int i = 0; i < 256; ++i) j.rig.board.poke(std::uint16_t(at + i), bytes[std::size_t(i)]);
}

// One job in `slot`; the time until the code saw its result.
double run_job(JobRig& j, int slot, std::uint8_t code, int track, int s,
               sim::Nanos limit = 3'000 * ms) {
    j.stage(slot, code, track, s);
    return double(j.store_and_wait(j.rig.now() + 1 * ms, limit)) / 1e6;
}

TEST(WriteJob, WrittenBytesReadBackFromTheDiskAndTheSurface) {
    WritableRig j(17);
    const auto bytes = pattern(1);
    fill_buffer(j, 1, bytes);
    run_job(j, 1, 0x90, 17, 9);
    EXPECT_EQ(j.result(1), 0x01);
    EXPECT_EQ(test::sector_bytes(j.rig.image, 17, 9), bytes);
    EXPECT_EQ(test::sector_bytes(j.rig.image, 17, 10), std::vector<std::uint8_t>(256, 0))
        << "only 17/9";
    ASSERT_EQ(j.rig.writes.size(), 1u);
    // The block's first GCR bytes stay at $01BB-$01FF, as the firmware's
    // encoding leaves them.
    std::vector<std::uint8_t> gcr;
    sim::board::gcr_encode(
        sim::board::data_block(std::span<const std::uint8_t, 256>(bytes.data(), 256)), gcr);
    EXPECT_EQ(std::vector<std::uint8_t>(j.rig.board.ram().begin() + 0x1BB,
                                        j.rig.board.ram().begin() + 0x200),
              std::vector<std::uint8_t>(gcr.begin(), gcr.begin() + 69));
    // A read job gives the bytes back, and the track as code reads it raw
    // is the track drawn afresh from the written disk.
    run_job(j, 2, 0x80, 17, 9);
    EXPECT_EQ(j.result(2), 0x01);
    EXPECT_EQ(j.buffer(2), bytes);
    const sim::board::TrackSurface fresh(j.rig.image, 17, 'W', 'J');
    EXPECT_EQ(j.rig.board.track_surface(17).bytes(), fresh.bytes());
}

// A verify compares the buffer with the block: the write's own verify and
// a later one pass; once another write has changed the sector the first
// buffer no longer matches ($07), and a damaged block never does.
TEST(WriteJob, AVerifyPassesUntilTheSectorChanges) {
    WritableRig j(1);
    fill_buffer(j, 0, pattern(2));
    fill_buffer(j, 1, pattern(3));
    run_job(j, 0, 0x90, 1, 4);
    EXPECT_EQ(j.result(0), 0x01);
    run_job(j, 0, 0xA0, 1, 4);
    EXPECT_EQ(j.result(0), 0x01);
    EXPECT_EQ(j.rig.writes.size(), 1u) << "a verify writes nothing";
    run_job(j, 1, 0x90, 1, 4);
    EXPECT_EQ(j.result(1), 0x01);
    run_job(j, 0, 0xA0, 1, 4);
    EXPECT_EQ(j.result(0), 0x07);
    EXPECT_EQ(j.buffer(0), pattern(2)) << "the buffer as it was";
    // The block's bytes equal, its checksum spoilt.
    j.rig.image.set_error_byte(1, 4, 0x05);
    j.rig.board.set_surface_code([&](int t, int s) { return j.rig.image.error_byte(t, s); });
    run_job(j, 1, 0xA0, 1, 4);
    EXPECT_EQ(j.result(1), 0x07);
    // A write mends it.
    run_job(j, 1, 0x90, 1, 4);
    EXPECT_EQ(j.result(1), 0x01);
    EXPECT_EQ(j.rig.image.error_byte(1, 4), sim::sector_ok);
}

TEST(WriteJob, ACoveredTabGivesWriteProtectAndWritesNothing) {
    JobRig j(formatted_disk(), 18);  // the rig's tab is covered
    fill_buffer(j, 0, pattern(4));
    run_job(j, 0, 0x90, 18, 7);
    EXPECT_EQ(j.result(0), 0x08);
    EXPECT_TRUE(j.rig.writes.empty());
    EXPECT_EQ(test::sector_bytes(j.rig.image, 18, 7), std::vector<std::uint8_t>(256, 0));
    EXPECT_EQ(j.rig.board.peek(0x1C00) & 0x10, 0) << "PB4 reads the covered tab";
}

// Sectors n to n+4 of an n-sector track are taken and their header search
// fails ($02, 90 syncs); from n+5 on the job is never taken. Nothing is
// written either way.
TEST(WriteJob, ASectorTheTrackDoesNotHaveIsNeverWritten) {
    WritableRig j(18);
    fill_buffer(j, 0, pattern(5));
    const double took = run_job(j, 0, 0x90, 18, 21);
    EXPECT_EQ(j.result(0), 0x02);
    EXPECT_GE(took, 480);
    EXPECT_LE(took, 800);
    EXPECT_EQ(run_job(j, 0, 0x90, 18, 24), 0);
    EXPECT_EQ(j.result(0), 0x90) << "still waiting";
    EXPECT_TRUE(j.rig.writes.empty());
}

// Times (drive-write measurements): the verify the write turns into ends
// 172.8 ms after the turn, which comes 27.3 ms after the block is written;
// back to back, each sector further costs one sector time more (9.5 ms on
// track 1) until a revolution's worth (352-545 ms for U2: 193 ms of
// spread); one write was seen taking 383 ms from the store.
TEST(WriteJob, TheWriteAndItsVerifyTakeTheMeasuredTimes) {
    WritableRig j(1);
    fill_buffer(j, 0, pattern(6));
    run_job(j, 0, 0x90, 1, 0);
    std::vector<double> took;
    for (int k = 0; k < 21; ++k) {
        const sim::Nanos at = j.rig.now();
        j.stage(0, 0x90, 1, k);
        took.push_back(double(j.store_and_wait(at)) / 1e6);
        EXPECT_EQ(j.result(0), 0x01) << k;
        const double written_to_result =
            double(at + sim::Nanos(took.back() * 1e6) - j.rig.writes.back().at) / 1e6;
        EXPECT_NEAR(written_to_result, 27.3 + 172.8, (27.3 + 172.8) * 0.05) << k;
        // Back to the start: sector 0 written again.
        j.stage(0, 0x90, 1, 0);
        j.store_and_wait(j.rig.now());
    }
    const auto [low, high] = std::minmax_element(took.begin(), took.end());
    EXPECT_NEAR(*high - *low, 193, 193 * 0.05);
    EXPECT_LE(*low, 383);
    EXPECT_GE(*high, 383);
    int steps = 0;
    for (std::size_t k = 1; k < took.size(); ++k) {
        const double step = took[k] - took[k - 1];
        if (step < 0) continue;  // the one sector that is reached a revolution earlier
        EXPECT_NEAR(step, 9.5, 9.5 * 0.05) << k;
        ++steps;
    }
    EXPECT_EQ(steps, 19);
}

}  // namespace
