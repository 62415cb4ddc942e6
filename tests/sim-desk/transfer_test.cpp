// The driver against the simulated drive: the same byte streams at the
// drive's typical, fastest and slowest timing, at random timings and with
// timer interrupts stealing time. Every byte must arrive intact with EOI on
// the last one; the reference is the drive's DOS read directly.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/disk/demo_disk.h"
#include "programs/sim-desk/option_values.h"
#include "testkit/cbmdos_harness.h"
#include "testkit/sim_desk.h"

namespace {

using test::close_channel;
using test::open_channel;
using test::read_channel;
using test::SimDesk;

struct Setting {
    const char* timing;
    sim::Nanos irq_ns;
};

class Transfer : public ::testing::TestWithParam<Setting> {};

TEST_P(Transfer, EveryByteArrivesIntactWithItsEoi) {
    sim::SimOptions options;
    options.drive_timing = *sim::read_timing_setting(GetParam().timing);
    options.machine.irq_ns = GetParam().irq_ns;
    SimDesk desk(options);
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    kestrel_test::DosHarness reference(sim::make_demo_disk());

    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_STREQ(text, "73,CBM DOS V2.6 1541,00,00");
    EXPECT_EQ(bus_status(), BUS_EOI);

    // The directory, talked on the OPEN byte as the program reads it.
    ASSERT_EQ(open_channel(8, 0, "$"), BUS_OK);
    const auto listing = read_channel(8, 0xF0);
    EXPECT_EQ(close_channel(8, 0), BUS_OK);
    reference.open(0, "$");
    const auto want_listing = reference.read(0);
    reference.close(0);
    EXPECT_EQ(listing.status, BUS_EOI);
    EXPECT_EQ(listing.bytes, want_listing.bytes);

    ASSERT_EQ(open_channel(8, 2, "0:HELLO"), BUS_OK);
    const auto file = read_channel(8, 0x62);
    EXPECT_EQ(close_channel(8, 2), BUS_OK);
    reference.open(2, "0:HELLO");
    const auto want_file = reference.read(2);
    EXPECT_EQ(file.status, BUS_EOI);
    EXPECT_EQ(file.bytes, want_file.bytes);
    EXPECT_GT(file.bytes.size(), 254u * 4);

    // A block read into a buffer channel: 256 bytes, EOI on the last.
    uint8_t command_secondary = 15, buffer_secondary = 5;
    file_open(15, 8, &command_secondary, "");
    file_open(5, 8, &buffer_secondary, "#");
    ASSERT_EQ(bus_status(), BUS_OK);
    const char* u1 = "U1 5 0 18 0";
    file_write(15, reinterpret_cast<const uint8_t*>(u1), uint16_t(std::strlen(u1)));
    ASSERT_EQ(bus_status(), BUS_OK);
    const auto block = read_channel(8, 0x65, 256);
    EXPECT_EQ(block.status, BUS_EOI);
    const sim::D64Image disk = sim::make_demo_disk();
    const auto sector = disk.sector(18, 0);
    EXPECT_EQ(block.bytes, std::vector<uint8_t>(sector.begin(), sector.end()));
    file_close(5);
    file_close(15);

    read_drive_status(8, text, sizeof text);
    EXPECT_STREQ(text, "00, OK,00,00");
    EXPECT_EQ(bus_status(), BUS_EOI);
}

INSTANTIATE_TEST_SUITE_P(DriveTimings, Transfer,
                         ::testing::Values(Setting{"typical", 0}, Setting{"fast", 0},
                                           Setting{"slow", 0}, Setting{"random:1", 0},
                                           Setting{"random:77", 0}, Setting{"typical", 200'000},
                                           Setting{"slow", 500'000}, Setting{"random:5", 100'000}));

}  // namespace
