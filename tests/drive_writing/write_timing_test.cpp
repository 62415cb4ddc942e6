// The drive's times for every write the firmware was measured doing, within
// 5 %. A time that depends on where the disk stands when the command comes
// is taken over the moments of one revolution: a range measured is to hold
// all of them, a single measurement is to be one of them.
#include <gtest/gtest.h>

#include <functional>

#include "tests/drive_writing/writing.h"

namespace {

using namespace writing;

constexpr double tolerance = 0.05;

double seconds(sim::Nanos n) {
    return double(n) / 1e9;
}

struct Spread {
    double min = 1e30, max = 0, sum = 0;
    int n = 0;
    void add(double t) { min = std::min(min, t), max = std::max(max, t), sum += t, ++n; }
    double mean() const { return sum / n; }
};

// `run`'s time (after `prepare`), with the command coming at 20 moments
// across one revolution.
Spread over_arrivals(const sim::D64Image& disk, const std::function<void(DosHarness&)>& prepare,
                     const std::function<sim::Nanos(DosHarness&)>& run) {
    Spread s;
    for (int i = 0; i < 20; ++i) {
        DosHarness h(disk);
        prepare(h);
        h.now += sim::Nanos(i) * 10'000'000;
        s.add(seconds(run(h)));
    }
    return s;
}

// The drive's BAM read and its motor running, the head on track 18.
void warm(DosHarness& h) {
    h.command("I");
    h.status();
}

void expect_near(const char* what, double model, double measured) {
    EXPECT_NEAR(model / measured, 1.0, tolerance)
        << what << ": " << model << " s, measured " << measured;
}

// A single measurement: one of the times the model gives.
void expect_reachable(const char* what, const Spread& s, double measured) {
    EXPECT_TRUE(measured >= s.min * (1 - tolerance) && measured <= s.max * (1 + tolerance))
        << what << ": " << s.min << "-" << s.max << " s, measured " << measured;
}

// A measured range: it holds every time the model gives.
void expect_inside(const char* what, double model, double low, double high) {
    EXPECT_TRUE(model >= low * (1 - tolerance) && model <= high * (1 + tolerance))
        << what << ": " << model << " s, measured " << low << "-" << high;
}

const sim::D64Image& empty_disk() {
    static const sim::D64Image disk = formatted_disk();
    return disk;
}

TEST(WriteTiming, BlockWriteOnTheTrackUnderTheHeadStepsASectorTimeFrom352ms) {
    // Measured: U2 of sector k after a write of 1/0 (status read between)
    // takes 352 + 9.5 * ((k - 18) mod 21) ms: 352 to 545 ms.
    std::vector<double> times;
    for (int k = 0; k < 21; ++k) {
        DosHarness h(empty_disk());
        h.open(5, "#");
        h.command("U2 5 0 1 0");
        h.status();
        times.push_back(seconds(h.command("U2 5 0 1 " + std::to_string(k))));
        EXPECT_EQ(h.status(), "00, OK,00,00\r");
    }
    std::sort(times.begin(), times.end());
    for (int i = 0; i < 21; ++i)
        expect_near("U2, same track", times[std::size_t(i)], 0.352 + 0.0095 * i);
}

TEST(WriteTiming, BlockWritesAndTheirRefusal) {
    const auto& disk = empty_disk();
    auto direct = [](DosHarness& h) {
        warm(h);
        h.open(5, "#");
        h.status();
    };
    expect_reachable(
        "U2 after a 17-track seek",
        over_arrivals(disk, direct, [](DosHarness& h) { return h.command("U2 5 0 1 0"); }), 1.02);
    expect_reachable("U2 refused by the tab, with a seek",
                     over_arrivals(
                         disk,
                         [&](DosHarness& h) {
                             h.dos.set_write_protected(true);
                             direct(h);
                         },
                         [](DosHarness& h) { return h.command("U2 5 0 1 0"); }),
                     0.8);
    expect_reachable(
        "U1, same track",
        over_arrivals(disk, direct, [](DosHarness& h) { return h.command("U1 5 0 18 5"); }), 0.19);
    // 21 U2 in ascending order, the status read after each.
    DosHarness h(disk);
    h.open(5, "#");
    h.command("U2 5 0 1 0");
    h.status();
    const sim::Nanos start = h.now;
    for (int k = 1; k <= 20; ++k) {
        h.command("U2 5 0 1 " + std::to_string(k));
        h.status();
    }
    expect_near("20 x U2 in ascending order", seconds(h.now - start), 8.2);
}

TEST(WriteTiming, OpenAndCloseOfFourFilesOneAfterAnother) {
    DosHarness h(empty_disk());
    warm(h);
    for (const auto& [name, size] : std::vector<std::pair<const char*, std::size_t>>{
             {"F1,S,W", 100}, {"F5,P,W", 1200}, {"F30,P,W", 7500}, {"F200,P,W", 50700}}) {
        expect_inside("OPEN ,W", seconds(h.open(2, name)), 0.59, 0.99);
        h.byte_time = host_byte_time;
        h.write(2, file_bytes(size));
        expect_inside("CLOSE", seconds(h.close(2)), 1.43, 2.05);
    }
}

TEST(WriteTiming, TheJobsOfAClose) {
    // Measured for F1: W 17/0 done at 520 ms, R 18/1 at 760, W 18/1 at
    // 1134, W 18/0 at 1523. Where the first two end depends on where the
    // tracks' sectors stand; the writes that follow on track 18 do not.
    Spread close, rewrite, bam;
    for (int i = 0; i < 20; ++i) {
        DosHarness h(empty_disk());
        warm(h);
        h.open(2, "F1,S,W");
        h.byte_time = host_byte_time;
        h.write(2, file_bytes(100));
        h.now += sim::Nanos(i) * 10'000'000;
        std::vector<sim::JobRecord> log;
        h.dos.trace_jobs(&log);
        const sim::Nanos start = h.now;
        close.add(seconds(h.close(2)));
        ASSERT_EQ(log.size(), 4u);
        rewrite.add(seconds(log[2].done - log[1].done));
        bam.add(seconds(log[3].done - log[2].done));
        (void)start;
    }
    expect_reachable("CLOSE of F1", close, 1.523);
    expect_near("R 18/1 -> W 18/1 done", rewrite.mean(), 1.134 - 0.760);
    expect_near("W 18/1 -> W 18/0 done", bam.mean(), 1.523 - 1.134);
}

TEST(WriteTiming, OpenWithEighteenDirectorySectors) {
    DosHarness h(empty_disk());
    for (int i = 0; i < 143; ++i) write_file(h, "FILE" + std::to_string(i) + ",S,W", "X");
    const auto disk = h.dos.disk_at(h.now);
    expect_near(
        "OPEN ,W, 18 directory sectors",
        over_arrivals(disk, warm, [](DosHarness& g) { return g.open(2, "LAST,S,W"); }).mean(), 5.0);
}

TEST(WriteTiming, FormatScratchRenameValidate) {
    expect_near(
        "N:TEST,AB",
        over_arrivals(empty_disk(), warm, [](DosHarness& h) { return h.command("N:TEST,AB"); })
            .mean(),
        76.93);
    // The format job alone: from the command to its last track.
    {
        DosHarness h(empty_disk());
        warm(h);
        std::vector<sim::JobRecord> log;
        h.dos.trace_jobs(&log);
        const sim::Nanos start = h.now;
        h.command("N:TEST,AB");
        expect_near("the format job", seconds(log.at(0).done - start), 74.82);
    }
    // Measured on a disk just put in: the first access reads its BAM.
    expect_near("N:NAME", seconds(DosHarness(four_files()).command("N:NAME")), 2.45);
    expect_near("N:X,YY, tab covered",
                over_arrivals(
                    empty_disk(),
                    [](DosHarness& h) {
                        h.dos.set_write_protected(true);
                        warm(h);
                    },
                    [](DosHarness& h) { return h.command("N:X,YY"); })
                    .mean(),
                2.3);
    expect_reachable(
        "S: of a 1-block file",
        over_arrivals(four_files(), warm, [](DosHarness& h) { return h.command("S:F1"); }), 2.1);
    expect_near(
        "S: of 4 files, 236 blocks",
        over_arrivals(four_files(), warm, [](DosHarness& h) { return h.command("S:F*"); }).mean(),
        34.7);
    expect_reachable(
        "R:",
        over_arrivals(four_files(), warm, [](DosHarness& h) { return h.command("R:NEW=F5"); }),
        0.85);
    expect_near(
        "V, 4 files, 236 blocks",
        over_arrivals(four_files(), warm, [](DosHarness& h) { return h.command("V"); }).mean(),
        31.5);
}

TEST(WriteTiming, BlockAllocate) {
    expect_reachable(
        "B-A writing the BAM",
        over_arrivals(empty_disk(), warm, [](DosHarness& h) { return h.command("B-A 0 17 5"); }),
        0.55);
    DosHarness h(empty_disk());
    h.command("B-A 0 17 5");
    expect_near("B-A writing nothing", seconds(h.command("B-A 0 17 6")), 0.035);
}

TEST(WriteTiming, ValidateOf144OneBlockFiles) {
    DosHarness h(empty_disk());
    for (int i = 0; i < 144; ++i) write_file(h, "FILE" + std::to_string(i) + ",S,W", "X");
    const auto disk = h.dos.disk_at(h.now);
    const Spread v = over_arrivals(disk, warm, [](DosHarness& g) { return g.command("V"); });
    std::printf("V of 144 files: %.1f s (measured 109.7)\n", v.mean());
    expect_near("V, 144 one-block files", v.mean(), 109.7);
}

}  // namespace
