// Disk job times against the ones measured on the real firmware, over all
// the moments a job can arrive (the disk's angle then decides the wait):
// the fastest and the slowest come out at the measured bounds, the median
// at the measured median, and the timing settings reach them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drive/cbmdos/dos1541.h"
#include "drive/disk/d64_image.h"
#include "drive/disk/d64_writer.h"
#include "drive/disk/disk_mechanics.h"
#include "testkit/cbmdos_harness.h"

namespace {

using sim::DiskMechanics;
using sim::Nanos;
using sim::TimingSetting;
constexpr Nanos ms = 1'000'000;

struct Spread {
    Nanos min = ~Nanos(0), max = 0, median = 0;
};

// A job from track `from` to track `to`, arriving `idle` (and up to two
// revolutions more) after a job on sector 0, 1, 2... of `from` ended. The
// disk stands while the motor is off, so after a long idle the earlier
// job's sector is what sets the angle the disk stands at.
Spread job_times(int from, int to, Nanos idle, TimingSetting setting = {}) {
    std::vector<Nanos> times;
    const int sectors = sim::D64Image::sectors_in_track(from);
    for (int i = 0; i < 2000; ++i) {
        DiskMechanics m;
        m.power_on();
        m.set_timing(setting);
        const Nanos first = m.run_job(0, from, i % sectors, sectors, sim::JobTry::read);
        const Nanos later = idle + Nanos(i) * 200'003;
        times.push_back(m.run_job(first + later, to, 7, sim::D64Image::sectors_in_track(to),
                                  sim::JobTry::read));
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times.back(), times[times.size() / 2]};
}

struct Measured {
    const char* what;
    int from, to;
    Nanos idle;
    Nanos lo, hi;                // the measured range (lo == hi: one run)
    Nanos median_lo, median_hi;  // the measured median(s); 0: one run, no median
};

// With KESTREL's driver, except where only the C64 controller's runs give a
// figure (34 tracks, motor stopped with no head movement). The same-track
// jobs start at the 72 ms of the C64 controller's runs: KESTREL's few runs
// (none under 90 ms, median 181 ms) cannot both hold over all arrival
// moments, since a job waits for its sector anywhere in a 200 ms turn, so
// the median lies at least half a turn above the fastest.
const std::vector<Measured> measured = {
    {"same track", 20, 20, 50 * ms, 72 * ms, 273 * ms, 181 * ms, 181 * ms},
    {"next track", 20, 21, 50 * ms, 197 * ms, 383 * ms, 286 * ms, 312 * ms},
    {"17 tracks", 1, 18, 50 * ms, 664 * ms, 869 * ms, 723 * ms, 799 * ms},
    {"34 tracks", 1, 35, 50 * ms, 1287 * ms, 1287 * ms, 0, 0},
    {"motor stopped", 20, 20, 5000 * ms, 986 * ms, 986 * ms, 0, 0},
    {"motor stopped, 17 tracks", 1, 18, 5000 * ms, 1739 * ms, 1768 * ms, 1741 * ms, 1741 * ms},
};

TEST(DiskMechanics, JobTimesComeOutAtTheMeasuredBounds) {
    for (const Measured& c : measured) {
        const Spread s = job_times(c.from, c.to, c.idle);
        // Every measured time is one the model gives, give or take a sector
        // slot (the measured bounds come from a few runs each, and hold the
        // bus's part after the job too).
        const Nanos slot = 10 * ms;
        EXPECT_LE(s.min, c.lo + slot) << c.what << " min " << s.min / ms;
        EXPECT_GE(s.max + slot, c.hi) << c.what << " max " << s.max / ms;
        // The typical job: within 5 % of the measured median.
        if (c.median_lo) {
            EXPECT_GE(s.median, c.median_lo * 95 / 100) << c.what << " median " << s.median / ms;
            EXPECT_LE(s.median, c.median_hi * 105 / 100) << c.what << " median " << s.median / ms;
        }
        if (c.hi - c.lo < 50 * ms) continue;
        // From several runs: the model is never faster than the real drive's
        // fastest by more than one job interrupt, and its slowest (a whole
        // revolution and an interrupt after its fastest) at most 40 ms
        // beyond the slowest of the few measured runs.
        EXPECT_LE(c.lo, s.min + 15 * ms) << c.what << " min " << s.min / ms;
        EXPECT_LE(s.max - c.hi, 40 * ms) << c.what << " max " << s.max / ms;
    }
    // Measured: a job on the track under the head is never under 72 ms,
    // not even at the fast setting.
    EXPECT_GE(job_times(20, 20, 50 * ms).min, 72 * ms);
    EXPECT_GE(job_times(20, 20, 50 * ms, TimingSetting::fast()).min, 72 * ms);
}

TEST(DiskMechanics, FastAndSlowSettingsTakeTheBoundsOfEveryJob) {
    for (const Measured& c : measured) {
        const Spread typical = job_times(c.from, c.to, c.idle);
        const Spread fast = job_times(c.from, c.to, c.idle, TimingSetting::fast());
        const Spread slow = job_times(c.from, c.to, c.idle, TimingSetting::slow());
        EXPECT_EQ(fast.min, fast.max) << c.what;
        EXPECT_EQ(slow.min, slow.max) << c.what;
        EXPECT_LE(fast.min, typical.min) << c.what;
        EXPECT_GE(slow.max, typical.max) << c.what;
        EXPECT_LE(slow.max - typical.max, 16 * ms) << c.what;  // an interrupt at most
        const Spread random = job_times(c.from, c.to, c.idle, TimingSetting::random(5));
        EXPECT_GE(random.min, fast.min) << c.what;
        EXPECT_LE(random.max, slow.max) << c.what;
        EXPECT_GT(random.max - random.min, 100 * ms) << c.what;
    }
}

TEST(DiskMechanics, MotorRunsOnAboutFourSecondsAfterTheLastJob) {
    DiskMechanics m;
    m.power_on();
    EXPECT_FALSE(m.motor_running(0));
    const Nanos end = m.run_job(0, 18, 0, 19, sim::JobTry::read);
    EXPECT_TRUE(m.motor_running(end + 3'700 * ms));
    EXPECT_FALSE(m.motor_running(end + 3'800 * ms));
    EXPECT_EQ(m.head_track(), 18);
    m.run_job(end, 3, 0, 21, sim::JobTry::read);
    EXPECT_EQ(m.head_track(), 3);
}

// The disk turns only while the motor runs: once it has stopped, how long
// the drive stood idle moves a job by the job interrupt's phase at most,
// while with the motor running it moves it by up to a revolution.
TEST(DiskMechanics, DiskStandsWhileTheMotorIsOff) {
    auto spread = [](Nanos idle) {
        Nanos lo = ~Nanos(0), hi = 0;
        for (int k = 0; k < 40; ++k) {
            DiskMechanics m;
            m.power_on();
            const Nanos first = m.run_job(0, 18, 0, 19, sim::JobTry::read);
            const Nanos t =
                m.run_job(first + idle + Nanos(k) * 37 * ms, 18, 9, 19, sim::JobTry::read);
            lo = std::min(lo, t), hi = std::max(hi, t);
        }
        return hi - lo;
    };
    EXPECT_LE(spread(5'000 * ms), 15 * ms);
    EXPECT_GT(spread(50 * ms), 150 * ms);
}

TEST(DiskMechanics, SameInputsSameTimes) {
    auto run = [] {
        DiskMechanics m;
        m.power_on();
        Nanos t = 0;
        for (int i = 1; i <= 35; ++i) t += m.run_job(t, i, i % 17, 17, sim::JobTry::read);
        return t;
    };
    EXPECT_EQ(run(), run());
}

// The first OPEN after power-on spins the disk up and reads the BAM (and
// for a file the directory and its first block). The disk stands until the
// motor starts, so when the OPEN comes moves only the job interrupt's
// phase: every time within 5 % of the measured one, for every file track.
TEST(DiskMechanics, FirstOpenAfterPowerOnTakesWhatTheRealDriveTook) {
    struct Case {
        const char* name;
        int track;  // of the file; 0 for "#"
        Nanos measured;
    };
    const std::vector<Case> cases = {
        {"#", 0, 1'043 * ms},
        {"F", 19, 1'646 * ms},
        {"F", 1, 1'991 * ms},
        {"F", 35, 2'041 * ms},
    };
    for (const Case& c : cases) {
        sim::D64Writer w("X", "00");
        w.add_file("F", sim::file_prg, std::vector<std::uint8_t>(10, 1));
        // Move the file's one block to the track asked for.
        auto entry = w.image().sector(18, 1);
        if (c.track) {
            const auto block = w.image().sector(entry[3], entry[4]);
            std::copy(block.begin(), block.end(), w.image().sector(c.track, 3).begin());
            entry[3] = std::uint8_t(c.track), entry[4] = 3;
        }
        Nanos lo = ~Nanos(0), hi = 0;
        for (int i = 0; i < 100; ++i) {
            kestrel_test::DosHarness h(w.image());
            h.now = 1'050 * ms + Nanos(i) * 2'000'017;  // the DOS reached its idle loop
            const Nanos busy = h.open(2, c.name);
            ASSERT_EQ(h.status(), "00, OK,00,00\r");
            lo = std::min(lo, busy), hi = std::max(hi, busy);
        }
        const Nanos slack = c.measured / 20;
        EXPECT_GE(lo, c.measured - slack) << c.name << " " << c.track << " from " << lo / ms;
        EXPECT_LE(hi, c.measured + slack) << c.name << " " << c.track << " to " << hi / ms;
        EXPECT_LE(hi - lo, 15 * ms) << c.name << " " << c.track;  // one job interrupt
    }
    // With the BAM in memory, another "#" takes no disk time.
    kestrel_test::DosHarness h(sim::D64Writer("X", "00").image());
    h.open(5, "#");
    EXPECT_EQ(h.open(6, "#"), 0u);
}

}  // namespace
