// The job queue's timing curve: a read of a sector on the head's track,
// from the store of its job to the moment the drive code sees its result,
// by the sector's distance k, on tracks 1 and 35, against the figures
// measured on the real firmware (one revolution is 200 ms).
//
// Back-to-back: each job stored as soon as the previous result is seen, k
// counted from the previous sector. Any moment: stored at random moments,
// k counted from the sector under the head at the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "drive/disk/demo_disk.h"
#include "testkit/job_rig.h"

namespace {

using test::JobRig;
constexpr sim::Nanos ms = 1'000'000;

struct Measured {
    int k;
    double back_to_back;
    double mean, min, max;  // any moment, 30 trials
};

const std::vector<Measured> track_1 = {
    {0, 200, 231, 226, 234},  {1, 209, 239, 235, 244},  {2, 219, 250, 244, 254},
    {3, 228, 225, 57, 263},   {4, 238, 88, 64, 266},    {5, 247, 78, 73, 82},
    {6, 257, 88, 82, 92},     {7, 266, 96, 92, 101},    {8, 76, 106, 102, 111},
    {9, 85, 116, 111, 120},   {10, 95, 125, 120, 130},  {11, 104, 136, 131, 139},
    {12, 114, 144, 140, 148}, {13, 123, 154, 149, 158}, {14, 133, 164, 158, 168},
    {15, 142, 174, 169, 178}, {16, 152, 182, 178, 187},
};
const std::vector<Measured> track_35 = {
    {0, 200, 231, 225, 236},  {1, 212, 242, 237, 248},  {2, 223, 255, 249, 260},
    {3, 235, 192, 63, 272},   {4, 247, 92, 73, 274},    {5, 258, 91, 84, 96},
    {6, 270, 103, 96, 107},   {7, 82, 113, 108, 119},   {8, 94, 124, 120, 131},
    {9, 105, 136, 131, 142},  {10, 117, 150, 142, 154}, {11, 129, 160, 155, 166},
    {12, 141, 172, 167, 178}, {13, 152, 183, 178, 190}, {14, 164, 196, 190, 201},
    {15, 176, 207, 202, 212}, {16, 188, 219, 214, 224},
};

double within_5_percent(double measured) {
    return measured * 0.05;
}

TEST(JobCurve, BackToBackReadsTakeTheMeasuredTimes) {
    for (int track : {1, 35}) {
        const auto& table = track == 1 ? track_1 : track_35;
        const int n = sim::board::zone_of(track).sectors;
        JobRig j(sim::make_demo_disk(), track);
        j.read(j.rig.now() + 1 * ms, track, 0);
        int previous = 0;
        for (const Measured& m : table) {
            const int target = (previous + m.k) % n;
            const double took = double(j.read(j.rig.now(), track, target)) / 1e6;
            EXPECT_EQ(j.result(), 0x01);
            EXPECT_NEAR(took, m.back_to_back, within_5_percent(m.back_to_back))
                << "track " << track << " k " << m.k;
            previous = target;
        }
    }
}

// Where the measured spread is narrow, the mean and the range each within
// 5 %. At k = 3 and 4 a read is taken in this revolution or the next, by
// where the head is when the job loop looks (two outcomes 200 ms apart):
// the mean is set by how often each comes, which 30 trials fix to about
// +-0.08, so there both outcomes (the range) are held to 5 % and the mean
// to twice the measurement's own standard error (with enough trials here
// that the model's own is small beside it: 600 hold its fractions to
// +-0.02).
TEST(JobCurve, ReadsStoredAtAnyMomentTakeTheMeasuredTimes) {
    for (int track : {1, 35}) {
        const auto& table = track == 1 ? track_1 : track_35;
        const int n = sim::board::zone_of(track).sectors;
        JobRig j(sim::make_demo_disk(), track);
        std::mt19937_64 random{std::uint64_t(track)};
        for (const Measured& m : table) {
            const bool two_outcomes = m.max - m.min > 100;
            const int trials = two_outcomes ? 600 : 20;
            double sum = 0, low = 1e9, high = 0;
            for (int i = 0; i < trials; ++i) {
                const sim::Nanos at =
                    j.rig.now() + 1 * ms +
                    std::uniform_int_distribution<sim::Nanos>(0, 200 * ms)(random);
                j.rig.run_until(at);
                const int target = (j.sector_under_head(track) + m.k) % n;
                const double took = double(j.read(at, track, target)) / 1e6;
                sum += took;
                low = std::min(low, took);
                high = std::max(high, took);
            }
            const double mean = sum / trials;
            const double mean_tolerance = two_outcomes ? 2 * (m.max - m.min) * 0.5 / std::sqrt(30.0)
                                                       : within_5_percent(m.mean);
            EXPECT_NEAR(mean, m.mean, mean_tolerance) << "track " << track << " k " << m.k;
            EXPECT_NEAR(low, m.min, within_5_percent(m.min)) << "track " << track << " k " << m.k;
            EXPECT_NEAR(high, m.max, within_5_percent(m.max)) << "track " << track << " k " << m.k;
        }
    }
}

}  // namespace
