// The job queue as drive code uses it: results and buffers of read jobs on
// good and damaged sectors, the ID check, several jobs at once and their
// order, head moves and their times, the motor, and the job loop's beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "testkit/job_rig.h"

namespace {

using test::JobRig;
constexpr sim::Nanos us = 1000, ms = 1'000'000;

// A formatted disk whose sectors each hold a pattern of their own.
sim::D64Image patterned_disk(int tracks = 35) {
    sim::D64Writer w("JOBS", "JQ", tracks);
    auto& image = w.image();
    for (int t = 1; t <= tracks; ++t)
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            if (t == 18) continue;
            auto d = image.sector(t, s);
            for (int i = 0; i < 256; ++i) d[std::size_t(i)] = std::uint8_t(t * 11 + s * 5 + i);
        }
    return image;
}

TEST(JobQueue, ReadFillsTheBufferAndTheLastHeader) {
    JobRig j(patterned_disk(), 17);
    j.stage(2, 0x80, 17, 9);
    j.store_and_wait(j.rig.now() + 1 * ms);
    EXPECT_EQ(j.result(2), 0x01);
    EXPECT_EQ(j.buffer(2), test::sector_bytes(j.rig.image, 17, 9));
    // $16-$1A: ID1, ID2, track, sector, checksum.
    const std::uint8_t id1 = 'J', id2 = 'Q';
    const std::vector<std::uint8_t> header = {id1, id2, 17, 9, std::uint8_t(9 ^ 17 ^ id1 ^ id2)};
    EXPECT_EQ(std::vector<std::uint8_t>(j.rig.board.ram().begin() + 0x16,
                                        j.rig.board.ram().begin() + 0x1B),
              header);
}

// Each error byte gives its result code; a read that gets as far as the
// data leaves the data in the buffer, one that does not leaves the buffer.
TEST(JobQueue, DamagedSectorsGiveTheirCodes) {
    struct Case {
        std::uint8_t error_byte, result;
        bool data;
    };
    const Case cases[] = {
        {0x02, 0x02, false}, {0x03, 0x03, false}, {0x04, 0x04, true}, {0x05, 0x05, true},
        {0x09, 0x09, false}, {0x0B, 0x0B, false}, {0x07, 0x01, true}, {0x08, 0x01, true},
    };
    for (const Case& c : cases) {
        auto image = patterned_disk();
        image.set_error_byte(5, 7, c.error_byte);
        JobRig j(image, 5);
        std::fill_n(j.rig.board.ram().begin() + 0x300, 256, std::uint8_t(0xEE));
        j.read(j.rig.now() + 1 * ms, 5, 7);
        EXPECT_EQ(j.result(), c.result) << int(c.error_byte);
        EXPECT_EQ(j.buffer(0) == test::sector_bytes(image, 5, 7), c.data) << int(c.error_byte);
        // The sectors round it read well.
        j.read(j.rig.now(), 5, 8);
        EXPECT_EQ(j.result(), 0x01) << int(c.error_byte);
    }
}

// Until a seek (or the DOS's "I") has taken the disk's ID, reads fail with
// $0B: the ID jobs compare with is $00 $00 after power-on.
TEST(JobQueue, ReadsAfterPowerOnNeedASeekFirst) {
    JobRig j(patterned_disk(), 18);
    j.rig.board.poke(0x12, 0);
    j.rig.board.poke(0x13, 0);
    j.read(j.rig.now() + 1 * ms, 18, 3);
    EXPECT_EQ(j.result(), 0x0B);
    j.stage(0, 0xB0, 18, 0);
    j.store_and_wait(j.rig.now());
    EXPECT_EQ(j.result(), 0x01);
    EXPECT_EQ(j.rig.ram(0x12), 'J');
    EXPECT_EQ(j.rig.ram(0x13), 'Q');
    j.read(j.rig.now(), 18, 3);
    EXPECT_EQ(j.result(), 0x01);
}

TEST(JobQueue, OddJobsAndPlaces) {
    struct Case {
        const char* what;
        std::uint8_t code;
        int track, sector;
        std::uint8_t result;
        double min_ms, max_ms;
    };
    const Case cases[] = {
        {"drive 1", 0x81, 18, 0, 0x0F, 0, 16},
        // A write on the write-protected disk: the tab is looked at once
        // the job is taken, before its header is searched for.
        {"write, protected", 0x90, 18, 4, 0x08, 1, 220},
        // Sectors n to n+4: in the window now and then, and a search of 90
        // syncs in one long pass.
        {"sector 19 of track 18", 0x80, 18, 19, 0x02, 480, 800},
        {"sector 23 of track 18", 0x80, 18, 23, 0x02, 480, 800},
        // Track 0: the head goes to its stop at track 1, whose headers are
        // not those of track 0. Track 40 on a 35-track disk has nothing.
        {"track 0", 0x80, 0, 0, 0x02, 500, 800},
        // 22 tracks of 30 ms, settling, the track's check, then 20 ms.
        {"track 40", 0x80, 40, 0, 0x03, 700, 900},
    };
    for (const Case& c : cases) {
        JobRig j(patterned_disk(), c.track == 0 ? 2 : 18);
        j.stage(0, c.code, c.track, c.sector);
        const double took = double(j.store_and_wait(j.rig.now() + 1 * ms)) / 1e6;
        EXPECT_EQ(j.result(), c.result) << c.what;
        EXPECT_GE(took, c.min_ms) << c.what;
        EXPECT_LE(took, c.max_ms) << c.what;
    }
}

TEST(JobQueue, FromSectorNPlusFiveTheJobIsNeverTakenAndTheMotorRunsOn) {
    JobRig j(patterned_disk(), 18);
    EXPECT_EQ(j.read(j.rig.now() + 1 * ms, 18, 24, 6'000 * ms), 0u);
    EXPECT_EQ(j.result(), 0x80);
    EXPECT_TRUE(j.rig.board.peek(0x1C00) & 0x04);
}

// Jobs on the head's track are served as each enters the window (the
// nearest first); measured: sectors 10, 3, 15, 7, 12 in slots 0-4 came out
// as 10, 3, 12, 7, 15, the last 540 ms after the store.
TEST(JobQueue, SeveralJobsOnTheTrackComeOutAsTheyPassTheHead) {
    const int sectors[] = {10, 3, 15, 7, 12};
    // The moment that gives the measured first one (the header the first
    // pass reads comes round once a revolution).
    JobRig j(patterned_disk(), 18);
    sim::Nanos at = j.rig.now() + 1 * ms;
    while (j.sector_under_head(18) != 6) {
        at += 1 * ms;
        j.rig.run_until(at);
    }
    for (int slot = 0; slot < 5; ++slot) j.stage(slot, 0x80, 18, sectors[slot]);
    j.rig.run_until(at);
    j.rig.pc.pull(sim::Line::data, true);
    std::vector<int> order;
    for (sim::Nanos t = at; t < at + 2'000 * ms && order.size() < 5; t += 100 * us) {
        j.rig.run_until(t);
        for (int slot = 0; slot < 5; ++slot)
            if (j.rig.ram(std::uint16_t(slot)) == 0x01 &&
                std::find(order.begin(), order.end(), sectors[slot]) == order.end())
                order.push_back(sectors[slot]);
    }
    EXPECT_EQ(order, (std::vector<int>{10, 3, 12, 7, 15}));
    const double last = double(j.rig.now() - at) / 1e6;
    EXPECT_NEAR(last, 540, 540 * 0.05);
}

// The head goes to the track of the lowest-numbered pending slot, not the
// nearest; measured from track 1 with 30/1, 3/4, 25/0, 2/9, 3/5: tracks
// 30, 3 (both jobs), 25, 2.
TEST(JobQueue, TheLowestSlotsTrackGoesFirst) {
    JobRig j(patterned_disk(), 1);
    const int jobs[5][2] = {{30, 1}, {3, 4}, {25, 0}, {2, 9}, {3, 5}};
    for (int slot = 0; slot < 5; ++slot) j.stage(slot, 0x80, jobs[slot][0], jobs[slot][1]);
    const sim::Nanos at = j.rig.now() + 1 * ms;
    j.rig.run_until(at);
    j.rig.pc.pull(sim::Line::data, true);
    std::vector<int> tracks;
    for (sim::Nanos t = at; t < at + 5'000 * ms; t += 1 * ms) {
        j.rig.run_until(t);
        for (int slot = 0; slot < 5; ++slot) {
            if (j.rig.ram(std::uint16_t(slot)) != 0x01) continue;
            const int track = jobs[slot][0];
            if (tracks.empty() || tracks.back() != track) tracks.push_back(track);
            j.rig.board.poke(std::uint16_t(slot), 0x00);  // seen
        }
    }
    EXPECT_EQ(tracks, (std::vector<int>{30, 3, 25, 2}));
}

// A sector on the next track, stored at random moments: measured min 193,
// mean 288, max 383 ms (1->2).
TEST(JobQueue, ASectorOnTheNextTrackTakesTheMeasuredTime) {
    std::mt19937_64 random{42};
    double sum = 0, low = 1e9, high = 0;
    constexpr int trials = 40;
    for (int i = 0; i < trials; ++i) {
        JobRig j(patterned_disk(), 1);
        const sim::Nanos at =
            j.rig.now() + std::uniform_int_distribution<sim::Nanos>(1 * ms, 200 * ms)(random);
        const int target = std::uniform_int_distribution<int>(0, 20)(random);
        const double took = double(j.read(at, 2, target)) / 1e6;
        EXPECT_EQ(j.result(), 0x01);
        sum += took;
        low = std::min(low, took);
        high = std::max(high, took);
    }
    EXPECT_NEAR(sum / trials, 288, 288 * 0.05);
    EXPECT_GE(low, 193 * 0.95);
    EXPECT_LE(high, 383 * 1.05);
}

// Longer moves, the fastest of many moments: about 30 ms a track.
TEST(JobQueue, LongerMovesTakeAboutThirtyMillisecondsATrack) {
    struct Case {
        int to;
        double fastest;
    };
    for (const Case& c : {Case{3, 224}, Case{11, 467}, Case{18, 683}, Case{35, 1195}}) {
        double fastest = 1e9;
        const int sectors = sim::board::zone_of(c.to).sectors;
        for (int target = 0; target < sectors; ++target) {
            JobRig j(patterned_disk(), 1);
            fastest = std::min(fastest, double(j.read(j.rig.now() + 1 * ms, c.to, target)) / 1e6);
        }
        EXPECT_NEAR(fastest, c.fastest, c.fastest * 0.05) << c.to;
    }
}

// The job loop's beat, read off the CPU: an idle pass every 15.0 ms
// (measured 14,996-14,999 us) lasting 0.22-0.26 ms.
TEST(JobLoop, IdlePassesComeEveryFifteenMilliseconds) {
    test::BoardRig rig;
    test::Asm a(0x0500);
    a.label("l").jmp("l");
    rig.load(0x0500, a.bytes());
    rig.start(0x0500, 20 * ms);
    std::vector<sim::Nanos> starts, lengths;
    bool inside = false;
    for (sim::Nanos t = 20 * ms; t < 200 * ms; t += 2 * us) {
        rig.run_until(t);
        const bool now_inside = rig.board.cpu().pc >= 0xC000;
        if (now_inside && !inside) starts.push_back(t);
        if (!now_inside && inside) lengths.push_back(t - starts.back());
        inside = now_inside;
    }
    ASSERT_GE(starts.size(), 10u);
    for (std::size_t i = 2; i < starts.size(); ++i) {
        EXPECT_NEAR(double(starts[i] - starts[i - 1]) / 1000, 14'997.5, 4) << i;
        EXPECT_NEAR(double(lengths[i - 1]) / 1000, 240, 24) << i;
    }
}

// With the motor off a job waits for 60 passes of spin-up (0.89 s); after
// the last result the motor runs on 3.81 s, then stops.
TEST(JobLoop, TheMotorSpinsUpForAJobAndRunsOnAfterIt) {
    JobRig j(patterned_disk(), 18);
    j.rig.mechanics.drive_motor(j.rig.now(), false);
    // The board took the motor as running when the code started: run the
    // job loop until it has stopped it, as it would after its run-on.
    j.rig.run_until(j.rig.now() + 4'000 * ms);
    ASSERT_FALSE(j.rig.board.peek(0x1C00) & 0x04);
    const double cold = double(j.read(j.rig.now() + 1 * ms, 18, 5)) / 1e6;
    EXPECT_EQ(j.result(), 0x01);
    EXPECT_GE(cold, 890);
    EXPECT_LE(cold, 890 + 300);
    const sim::Nanos result = j.rig.now();
    j.rig.run_until(result + 3'700 * ms);
    EXPECT_TRUE(j.rig.board.peek(0x1C00) & 0x04);
    EXPECT_EQ(j.rig.ram(0x20), 0x30);  // run-on
    j.rig.run_until(result + 3'900 * ms);
    EXPECT_FALSE(j.rig.board.peek(0x1C00) & 0x04);
    EXPECT_EQ(j.rig.ram(0x20), 0x00);
}

// A bump returns at once, then steps the head out to its stop.
TEST(JobLoop, ABumpReturnsAtOnceThenStepsTheHeadOut) {
    JobRig j(patterned_disk(), 18);
    j.stage(0, 0xC0, 18, 0);
    const double took = double(j.store_and_wait(j.rig.now() + 1 * ms)) / 1e6;
    EXPECT_EQ(j.result(), 0x01);
    EXPECT_LE(took, 20);
    j.rig.run_until(j.rig.now() + 1'600 * ms);
    EXPECT_EQ(j.rig.mechanics.head_half_track(), 2);
    EXPECT_EQ(j.rig.ram(0x22), 1);
}

}  // namespace

namespace {

// The read code is asked once for every read a job makes: a source that
// fails a sector's first reads (a weak sector) gives those results, then
// the data.
TEST(JobQueue, EachReadAsksTheSectorsReadCode) {
    JobRig j(patterned_disk(), 7);
    int reads = 0;
    j.rig.board.set_read_code([&](int track, int sector) -> std::uint8_t {
        if (track != 7 || sector != 3) return 0x01;
        return ++reads <= 2 ? 0x05 : 0x01;
    });
    std::vector<std::uint8_t> results;
    for (int i = 0; i < 3; ++i) {
        j.read(j.rig.now() + 1 * ms, 7, 3);
        results.push_back(j.result());
    }
    EXPECT_EQ(results, (std::vector<std::uint8_t>{0x05, 0x05, 0x01}));
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(j.buffer(0), test::sector_bytes(j.rig.image, 7, 3));
}

}  // namespace
