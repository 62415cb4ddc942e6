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

#include "drive/bus/bus.h"
#include "platform/platform.h"
#include "testkit/disk_with_file_on.h"
#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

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
        const double waited = talk_wait(d, 0x62);
        EXPECT_NEAR(waited, c.measured, c.measured * 0.05) << c.track;
        RecordProperty("track" + std::to_string(c.track) + "_ms", int(waited + 0.5));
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
    RecordProperty("median_ms", int(waits[waits.size() / 2] + 0.5));
    RecordProperty("range_ms", std::to_string(int(waits.front() + 0.5)) + "-" +
                                   std::to_string(int(waits.back() + 0.5)));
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
    const double waited = u1("U1 5 0 18 0");
    EXPECT_NEAR(waited, 1741, 1741 * 0.05);
    EXPECT_GE(waited, 1739);  // and inside the measured range
    EXPECT_LE(waited, 1768);
    RecordProperty("waited_ms", int(waited + 0.5));
}

// Measured: after power-on, KESTREL's first read of the status (the power-on
// message) takes 70-82 ms once the drive answers ATN. Here the program is
// started when the drive lets go of DATA (1,016.3 ms), give or take a few
// ms, and sets the port up (32 ms) first: its TALK is answered at once by
// the drive's acknowledge, and waits for the idle loop (1,050 ms) before
// the message comes.
TEST(MeasuredTiming, FirstStatusReadAfterPowerOn) {
    for (int late_ms = 0; late_ms <= 8; late_ms += 2) {
        sim::SimOptions o;
        o.power_on_at_ms = 0;
        SimDesk desk(o);
        // Pulled from the power-on, until the DOS has set its port up.
        const sim::Bus& bus = desk.machine().bus();
        while (bus.high(sim::Line::data)) port_in(0x37A);
        while (!bus.high(sim::Line::data)) port_in(0x37A);
        desk.machine().advance(sim::Nanos(late_ms) * 1'000'000);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        const sim::Nanos start = desk.machine().now();
        char text[81];
        read_drive_status(8, text, sizeof text);
        EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00") << late_ms;
        const double took = double(desk.machine().now() - start) / ms;
        EXPECT_GE(took, 70) << late_ms;
        EXPECT_LE(took, 82) << late_ms;
    }
}

}  // namespace
