// Rows of the comparison with the real firmware that only show through the
// bus driver: the time a byte takes, and what a damaged directory gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "platform/platform.h"
#include "testkit/disk_with_file_on.h"
#include "testkit/sim_desk.h"

namespace {

using test::close_channel;
using test::open_channel;
using test::read_channel;
using test::SimDesk;

// A desk whose drive has `image` in it (written to a file, as kestrel-sim
// takes it).
struct DiskFile {
    explicit DiskFile(const sim::D64Image& image) {
        path = (std::filesystem::temp_directory_path() /
                ("kestrel_measured_" + std::to_string(::getpid()) + ".d64"))
                   .string();
        EXPECT_TRUE(image.save(path));
    }
    ~DiskFile() { std::filesystem::remove(path); }
    std::string path;
};

// Measured with the driver: about 2,043 us a byte from the drive's buffer.
TEST(MeasuredDrive, ByteFromTheDriveTakesAbout2043Microseconds) {
    SimDesk desk;
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    uint8_t command = 15, buffer = 5;
    file_open(15, 8, &command, "");
    file_open(5, 8, &buffer, "#");
    const char* u1 = "U1 5 0 18 0";
    file_write(15, reinterpret_cast<const uint8_t*>(u1), uint16_t(std::strlen(u1)));
    ASSERT_EQ(bus_status(), BUS_OK);
    // The first byte waits for the TALK; time the 255 after it.
    bus_talk(8);
    bus_talk_secondary(0x65);
    bus_receive_byte();
    ASSERT_EQ(bus_status(), BUS_OK);
    // The median: a byte that the driver holds back for the timer
    // interrupt's sake takes longer.
    std::vector<sim::Nanos> times;
    sim::Nanos last = desk.machine().now();
    for (int i = 0; i < 255; ++i) {
        bus_receive_byte();
        times.push_back(desk.machine().now() - last);
        last = desk.machine().now();
    }
    EXPECT_EQ(bus_status(), BUS_EOI);
    std::sort(times.begin(), times.end());
    const double median_us = double(times[times.size() / 2]) / 1000;
    EXPECT_NEAR(median_us, 2043, 2043 * 0.05);
    bus_untalk();
    file_close(5);
    file_close(15);
}

// A directory sector linked to 18/19, which does not exist: the lines of
// its first seven entries less the last one's final 0, then nothing; after
// the drive's retries the status tells the read error.
TEST(MeasuredDrive, DirectoryLinkToAMissingSectorEndsWithAReadError) {
    sim::D64Writer w("DAMAGED", "DM");
    for (int i = 0; i < 12; ++i) {
        char name[16];  // (GCC 12 warns wrongly on "F" + std::to_string(i) here)
        std::snprintf(name, sizeof name, "F%d", i);
        w.add_file(name, sim::file_prg, std::vector<std::uint8_t>(10, 1));
    }
    w.image().sector(18, 1)[1] = 19;
    DiskFile disk(w.image());
    SimDesk desk(test::options_with_disk(disk.path));
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    ASSERT_EQ(open_channel(8, 0, "$"), BUS_OK);
    const auto listing = read_channel(8, 0x60);
    // (The last entry is the failed receive's.)
    EXPECT_EQ(listing.bytes.size() - 1, 2u + 30 + 7 * 32 - 1);
    EXPECT_EQ(listing.status & 0x0F, BUS_READ_TIMEOUT);
    desk.machine().advance(20'000'000'000);  // the retries end
    close_channel(8, 0);
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_STREQ(text, "20,READ ERROR,18,19");
}

// A directory chain that loops with no entry in it: the OPEN never ends,
// and the drive answers nothing until it is reset.
TEST(MeasuredDrive, LoopingEmptyDirectoryLosesTheDriveUntilReset) {
    sim::D64Writer w("LOOP", "LP");
    w.image().sector(18, 1)[0] = 18;  // 18/1 -> 18/4 -> 18/1, both empty
    w.image().sector(18, 1)[1] = 4;
    w.image().sector(18, 4)[0] = 18;
    w.image().sector(18, 4)[1] = 1;
    DiskFile disk(w.image());
    SimDesk desk(test::options_with_disk(disk.path));
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_EQ(open_channel(8, 0, "$"), BUS_OK);  // the name goes over; the OPEN runs after
    for (int tries = 0; tries < 2; ++tries) {
        const auto listing = read_channel(8, 0x60);
        EXPECT_EQ(listing.status, BUS_WRITE_TIMEOUT);
        desk.machine().advance(20'000'000'000);
    }
    // INIT low and high again resets the drive.
    port_out(0x37A, 0xC0);
    desk.machine().advance(10'000'000);
    port_out(0x37A, 0xC4);
    desk.machine().advance(1'200'000'000);
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00");
}

// Measured: at power-on the drive holds DATA until about 1,016 ms. A TALK
// sent as soon as DATA is let go of is held off by the hardware acknowledge
// until the DOS reaches its idle loop (about 1,050 ms), and then answered
// with the power-on message.
TEST(MeasuredDrive, TalkRightAfterPowerOnWaitsForTheIdleLoop) {
    sim::SimOptions early;
    early.power_on_at_ms = 0;
    SimDesk desk(early);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    // Poll DATA as a program would (every read moves time and the bus on).
    for (int i = 0; i < 3'000'000 && !desk.machine().bus().high(sim::Line::data); ++i)
        port_in(0x37A);
    EXPECT_NEAR(double(desk.machine().now()) / 1e6, 1016.3, 0.1);
    bus_talk(8);
    bus_talk_secondary(0x6F);
    const uint8_t first = bus_receive_byte();
    EXPECT_EQ(bus_status(), BUS_OK);
    EXPECT_EQ(first, '7');  // "73,CBM DOS V2.6 1541,00,00"
    EXPECT_GT(desk.machine().now(), 1050'000'000u);
    EXPECT_LT(desk.machine().now(), 1060'000'000u);
    bus_untalk();
}

// The slowest cases measured on the real drive, at the slow setting (the
// top of their ranges), must go through the driver whatever an access
// costs: a U1 with the motor stopped and the head 17 tracks away, and the
// first OPEN after power-on of a file on track 19, 1 or 35.
class ColdAtSlow : public ::testing::TestWithParam<sim::Nanos> {
  protected:
    static sim::SimOptions options(const std::string& disk) {
        sim::SimOptions o = test::options_with_disk(disk);
        o.machine.io_ns = GetParam();
        o.drive_timing = sim::TimingSetting::slow();
        return o;
    }
};

TEST_P(ColdAtSlow, FirstOpenOfAFileAfterPowerOn) {
    for (int track : {19, 1, 35}) {
        DiskFile disk(test::disk_with_file_on(track));
        SimDesk desk(options(disk.path));
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        ASSERT_EQ(open_channel(8, 2, "F"), BUS_OK) << track;
        const auto file = read_channel(8, 0x62);
        EXPECT_EQ(file.status, BUS_EOI) << track;
        EXPECT_EQ(file.bytes.size(), 100u) << track;
    }
}

TEST_P(ColdAtSlow, BlockReadWithTheMotorStoppedAndTheHead17TracksAway) {
    DiskFile disk(test::disk_with_file_on(19));
    SimDesk desk(options(disk.path));
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    uint8_t command = 15, buffer = 5;
    file_open(15, 8, &command, "");
    file_open(5, 8, &buffer, "#");
    auto u1 = [](const char* text) {
        file_write(15, reinterpret_cast<const uint8_t*>(text), uint16_t(std::strlen(text)));
        return read_channel(8, 0x65, 256);
    };
    EXPECT_EQ(u1("U1 5 0 1 0").status, BUS_EOI);  // head on track 1
    desk.machine().advance(5'000'000'000);        // the motor stops
    const auto block = u1("U1 5 0 18 0");
    EXPECT_EQ(block.status, BUS_EOI);
    EXPECT_EQ(block.bytes.size(), 256u);
    file_close(5);
    file_close(15);
}

INSTANTIATE_TEST_SUITE_P(AccessCosts, ColdAtSlow, ::testing::Values(500, 1000, 2000),
                         [](const auto& info) { return std::to_string(info.param) + "ns"; });

}  // namespace
