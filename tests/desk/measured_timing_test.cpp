// The drive's times measured with KESTREL's own driver against the real
// firmware, timed here the same way: through the driver, at typical timing.
// A disk job holds the next TALK off (the drive serves ATN only when the
// job is done), so the TALK's wait is the job's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drive/bus.h"
#include "platform/platform.h"
#include "tests/support/disk_with_file_on.h"
#include "tests/support/reference_tools.h"
#include "tests/support/sim_desk.h"

namespace {

using test::open_channel;
using test::SimDesk;
constexpr double ms = 1e6;

// A desk whose drive holds a disk with "F" on `track`, switched on long ago
// and not used since (the first OPEN after power-on).
struct ColdDesk {
    explicit ColdDesk(int track) : path(write(track)), desk(test::options_with_disk(path)) {
        EXPECT_EQ(bus_init(1, 1), 0x37A);
    }
    std::string write(int track) {
        const std::string p = (dir.path / "cold.d64").string();
        reference::write_file(p, test::disk_with_file_on(track).file_bytes());
        return p;
    }
    double now_ms() { return double(desk.machine().now()) / ms; }

    reference::TempDir dir;
    std::string path;
    SimDesk desk;
};

// How long the TALK that follows waits for the drive, in ms.
double talk_wait(ColdDesk& d, uint8_t secondary) {
    const double start = d.now_ms();
    bus_talk(8);
    const double waited = d.now_ms() - start;
    EXPECT_EQ(bus_status(), BUS_OK);
    bus_talk_secondary(secondary);
    bus_receive_byte();
    bus_untalk();
    return waited;
}

TEST(MeasuredTiming, FirstOpenOfAFileAfterPowerOn) {
    struct Case {
        int track;
        double measured;
    };
    for (const Case c : {Case{19, 1646}, Case{1, 1991}, Case{35, 2041}}) {
        ColdDesk d(c.track);
        ASSERT_EQ(open_channel(8, 2, "F"), BUS_OK);
        EXPECT_NEAR(talk_wait(d, 0x62), c.measured, c.measured * 0.05) << c.track;
    }
}

// U1 on the track under the head, arriving at every angle of the disk: the
// same sector each time, after a pause that grows by 1/40 of a turn.
TEST(MeasuredTiming, BlockReadOnTheTrackUnderTheHead) {
    ColdDesk d(19);
    uint8_t command = 15, buffer = 5;
    file_open(15, 8, &command, "");
    file_open(5, 8, &buffer, "#");
    const char* u1 = "U1 5 0 19 7";
    std::vector<double> waits;
    for (int i = 0; i <= 40; ++i) {
        d.desk.machine().advance(sim::Nanos(i) * 5'000'000);
        file_write(15, reinterpret_cast<const uint8_t*>(u1), uint16_t(std::strlen(u1)));
        const double w = talk_wait(d, 0x65);
        if (i) waits.push_back(w);  // the first moves the head to track 19
    }
    std::sort(waits.begin(), waits.end());
    // Measured: median 181 ms; the C64 controller's runs went down to 72 ms.
    EXPECT_NEAR(waits[waits.size() / 2], 181, 181 * 0.05);
    EXPECT_GE(waits.front(), 72);
    // At most a turn and a job interrupt above the fastest.
    EXPECT_LE(waits.back(), 72 + 200 + 15 + 2);
    file_close(5);
    file_close(15);
}

// The motor stops 3.8 s after the last job, and the disk with it; 5 s after
// a block on track 1, a block on track 18 waits for the spin-up and 17
// tracks of head travel. Measured: 1,741 ms [1,739-1,768].
TEST(MeasuredTiming, BlockReadWithTheMotorStoppedAndTheHead17TracksAway) {
    ColdDesk d(19);
    uint8_t command = 15, buffer = 5;
    file_open(15, 8, &command, "");
    file_open(5, 8, &buffer, "#");
    auto u1 = [&](const char* text) {
        file_write(15, reinterpret_cast<const uint8_t*>(text), uint16_t(std::strlen(text)));
        return talk_wait(d, 0x65);
    };
    u1("U1 5 0 1 0");
    d.desk.machine().advance(5'000'000'000);
    EXPECT_NEAR(u1("U1 5 0 18 0"), 1741, 1741 * 0.05);
}

// Sees when the drive first takes a command byte: DATA released while ATN
// is pulled (ready for data under ATN).
struct FirstAnswer : sim::BusListener {
    sim::Nanos at = 0;
    void lines_changed(sim::Nanos now, std::uint8_t levels, std::uint8_t changed) override {
        const auto data = sim::line_bit(sim::Line::data), atn = sim::line_bit(sim::Line::atn);
        if (!at && (changed & data) && (levels & data) && !(levels & atn)) at = now;
    }
};

// Measured: after power-on the first read of the status (the power-on
// message) takes 70-82 ms once the drive answers ATN. A read begun while the
// drive finishes its start-up is answered when it reaches its idle loop
// (1,050 ms); one begun later at once. The read's own length varies with
// the PC's timer, which it keeps clear of.
TEST(MeasuredTiming, FirstStatusReadAfterPowerOn) {
    std::vector<double> times;
    for (int start_ms = 1005; start_ms < 1120; start_ms += 5) {
        sim::SimOptions o;
        o.power_on_at_ms = 0;
        SimDesk desk(o);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        while (desk.machine().now() < sim::Nanos(start_ms) * 1'000'000) port_in(0x37A);
        FirstAnswer answer;
        desk.machine().bus().attach(&answer);
        char text[81];
        read_drive_status(8, text, sizeof text);
        desk.machine().bus().detach(&answer);
        EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00") << start_ms;
        ASSERT_NE(answer.at, 0u) << start_ms;
        EXPECT_GE(answer.at, 1050'000'000u) << start_ms;
        times.push_back(double(desk.machine().now() - answer.at) / ms);
    }
    std::sort(times.begin(), times.end());
    // A few measured runs: every time within their range give or take
    // 2.5 %, the median inside it.
    EXPECT_GE(times.front(), 70 * 0.975);
    EXPECT_LE(times.back(), 82 * 1.025);
    const double median = times[times.size() / 2];
    EXPECT_GE(median, 70);
    EXPECT_LE(median, 82);
}

}  // namespace
