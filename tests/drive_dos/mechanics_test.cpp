// Disk job times against the ones measured on the real firmware: over all
// the moments a job can arrive, the model's range covers each measured
// range and its mean lies inside it.
#include <gtest/gtest.h>

#include <algorithm>

#include "drive/d64_writer.h"
#include "drive/disk_mechanics.h"
#include "drive/drive_dos.h"
#include "tests/drive_dos/dos_harness.h"

namespace {

using sim::DiskMechanics;
using sim::Nanos;
constexpr Nanos ms = 1'000'000;

struct Spread {
    Nanos min = ~Nanos(0), max = 0, mean = 0;
};

// Jobs from `from` to `to`, arriving `idle` (and up to two revolutions
// more) after the previous job ended.
Spread job_times(int from, int to, Nanos idle) {
    Spread s;
    Nanos total = 0;
    const int samples = 400;
    for (int i = 0; i < samples; ++i) {
        DiskMechanics m;
        m.power_on();
        const Nanos first = m.run_job(0, from, 0, 19, sim::JobTry::read);
        const Nanos later = idle + Nanos(i) * 1'000'003;
        const Nanos t = m.run_job(first + later, to, 7, 17, sim::JobTry::read);
        s.min = std::min(s.min, t), s.max = std::max(s.max, t);
        total += t;
    }
    s.mean = total / samples;
    return s;
}

TEST(DiskMechanics, JobTimesCoverTheMeasuredOnes) {
    struct Case {
        const char* what;
        int from, to;
        Nanos idle;
        Nanos lo, hi;  // measured
    };
    const std::vector<Case> cases = {
        {"same track", 20, 20, 50 * ms, 72 * ms, 178 * ms},
        {"next track", 20, 21, 50 * ms, 259 * ms, 277 * ms},
        {"17 tracks", 1, 18, 50 * ms, 753 * ms, 791 * ms},
        {"34 tracks", 1, 35, 50 * ms, 1287 * ms, 1287 * ms},
        {"motor stopped", 20, 20, 4000 * ms, 986 * ms, 986 * ms},
        {"motor stopped, 17 tracks", 1, 18, 4000 * ms, 1738 * ms, 1738 * ms},
    };
    for (const Case& c : cases) {
        const Spread s = job_times(c.from, c.to, c.idle);
        // The measured times are single runs: allow one sector slot.
        const Nanos slack = 12 * ms;
        EXPECT_LE(s.min, c.lo + slack) << c.what;
        EXPECT_GE(s.max + slack, c.hi) << c.what;
        // The measured times sit in the model's range; its mean near them.
        const Nanos mid = (c.lo + c.hi) / 2;
        EXPECT_LT(s.mean > mid ? s.mean - mid : mid - s.mean, 110 * ms)
            << c.what << " mean " << s.mean / ms;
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

TEST(DiskMechanics, FirstAccessAfterPowerOnSpinsUpAndReadsTheBam) {
    // Measured: OPEN "#" right after power-on, next LISTEN after 1,043 ms.
    kestrel_test::DosHarness h(sim::D64Writer("X", "00").image());
    h.now = 1'050 * ms;  // the DOS reached its idle loop
    const Nanos busy = h.open(5, "#");
    EXPECT_GT(busy, 900 * ms);
    EXPECT_LT(busy, 1'150 * ms);
    // With the BAM in memory, another "#" takes no disk time.
    EXPECT_EQ(h.open(6, "#"), 0u);
}

}  // namespace
