// The whole-disk read against the simulated drive: the layout walk, the
// block-read command, a complete read of the demo disk, and reads that stop
// on a bus failure or for want of memory.
#include "frontend/disk_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "frontend/disk_image.h"
#include "frontend/status_codes.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using frontend_test::AtnWatch;
using frontend_test::Chain;
using frontend_test::chain_bytes;
using frontend_test::chain_lengths;

TEST(NextSector, WalksTheDiskLayoutOnce) {
    int16_t track = 1, sector = -1;
    std::vector<std::pair<int, int>> order;
    while (next_sector(&track, &sector)) order.push_back({track, sector});
    ASSERT_EQ(order.size(), 683u);
    EXPECT_EQ(order.front(), (std::pair<int, int>{1, 0}));
    EXPECT_EQ(order.back(), (std::pair<int, int>{35, 16}));
    EXPECT_EQ(order[357], (std::pair<int, int>{18, 0}));
    EXPECT_EQ(order[490], (std::pair<int, int>{25, 0}));
    EXPECT_EQ(order[598], (std::pair<int, int>{31, 0}));
    EXPECT_EQ(order[356], (std::pair<int, int>{17, 20}));
    EXPECT_EQ(track, 36);
    EXPECT_EQ(sector, 0);
}

TEST(BlockReadCommand, DecimalTrackAndSector) {
    struct Case {
        int16_t track, sector;
        const char* command;
    };
    for (Case c : {Case{1, 0, "U1 5 0 1 0"}, Case{17, 20, "U1 5 0 17 20"},
                   Case{35, 16, "U1 5 0 35 16"}, Case{10, 9, "U1 5 0 10 9"}}) {
        char text[16];
        EXPECT_EQ(block_read_command(c.track, c.sector, text), std::strlen(c.command));
        EXPECT_STREQ(text, c.command);
    }
    for (int16_t value : {0, 7, 10, 99, 100, 32767}) {
        char text[6];
        to_decimal(value, text);
        EXPECT_EQ(std::string(text), std::to_string(value));
    }
}

class DiskRead : public frontend_test::FrontendTest {
  protected:
    // ATN falls of a read that stops for want of memory after `sectors`.
    int atn_falls_reading(int sectors) {
        start();
        AtnWatch atn(machine().bus(), 0);
        limit_block_nodes(std::uint16_t(sectors));
        free_chain(read_disk(8));
        limit_block_nodes(0);
        const int falls = atn.falls();
        TearDown();
        return falls;
    }
};

TEST_F(DiskRead, ReadsEverySectorOfTheDemoDiskInOrder) {
    start();
    Chain chain(read_disk(8));
    EXPECT_EQ(bus_status(), BUS_EOI);  // the last sector's 256th byte
    const std::vector<int> lengths = chain_lengths(chain.head);
    EXPECT_EQ(lengths, std::vector<int>(683, 256));
    EXPECT_EQ(chain_bytes(chain.head), sim::demo_disk_bytes());
    // The progress line was rewritten in place and ends on the last sector.
    EXPECT_EQ(text(), "T = 23  S = 10   \n");
    EXPECT_TRUE(all_files_closed());
    EXPECT_TRUE(machine().keyboard_commands().empty());  // the keyboard stays on
}

TEST_F(DiskRead, ACommandThatCannotBeSentEndsTheReadWithTheSectorsBefore) {
    // Each sector takes six ATN falls: LISTEN, UNLISTEN, TALK, UNTALK, and
    // TALK, UNTALK for the drive's message.
    const int one = atn_falls_reading(1);
    const int two = atn_falls_reading(2);
    ASSERT_EQ(two - one, 6);
    const int before_sectors = one - 6 - 4;  // less one sector and the two CLOSEs
    const int k = 5;
    start();
    AtnWatch jam(machine().bus(), before_sectors + 6 * k + 1);  // the LISTEN for sector k + 1
    Chain chain(read_disk(8));
    EXPECT_TRUE(bus_failed(bus_status()));
    std::vector<int> want(k, 256);
    want.push_back(0);  // the node appended ahead gets no data
    EXPECT_EQ(chain_lengths(chain.head), want);
    auto image = sim::demo_disk_bytes();
    image.resize(256 * k);
    EXPECT_EQ(chain_bytes(chain.head), image);
    EXPECT_TRUE(all_files_closed());
    write_image(chain.head, (dir_.path / "short.d64").c_str());
    EXPECT_EQ(reference::read_file(dir_.path / "short.d64"), image);
}

// A sector whose transfer breaks off is no sector of the disk: it is left
// out, and the chain holds the whole sectors before it. Here the bus stays
// jammed, so the drive gives no message either.
TEST_F(DiskRead, ASectorThatBreaksOffIsLeftOut) {
    const int before_sectors = atn_falls_reading(1) - 4 - 4;
    const int k = 3;
    start();
    // Well into the transfer of sector k + 1: after its disk job, before its end.
    AtnWatch jam(machine().bus(), before_sectors + 4 * k + 3, sim::Nanos(400'000'000));
    Chain chain(read_disk(8));
    EXPECT_EQ(bus_status(), BUS_READ_TIMEOUT);
    std::vector<int> want(k, 256);
    want.push_back(0);  // the broken-off sector
    ASSERT_EQ(chain_lengths(chain.head), want);
    auto image = sim::demo_disk_bytes();
    image.resize(256 * k);
    EXPECT_EQ(chain_bytes(chain.head), image);
    EXPECT_EQ(text(), "T = 1  S = 3   \n");
    EXPECT_TRUE(all_files_closed());
}

TEST_F(DiskRead, OutOfMemoryKeepsTheSectorsReadAndClosesTheFiles) {
    start();
    limit_block_nodes(3);
    Chain chain(read_disk(8));
    EXPECT_EQ(chain_lengths(chain.head), std::vector<int>(3, 256));
    auto image = sim::demo_disk_bytes();
    image.resize(3 * 256);
    EXPECT_EQ(chain_bytes(chain.head), image);
    EXPECT_EQ(text(), "T = 1  S = 2   \nout of memory\n");
    EXPECT_TRUE(all_files_closed());
    EXPECT_EQ(drive_message().substr(0, 3), "00,");
}

// After each sector the drive's message says whether the sector came into
// the buffer; a failed one (its buffer still holds the sector before) ends
// the read with the message shown, and a message cut short by a drive too
// slow for the bus ends it as such, with no message claimed for the sector.
TEST_F(DiskRead, TheDrivesMessageAfterEachSectorDecidesWhetherItIsKept) {
    sim::D64Writer writer("BAD");
    writer.set_error(1, 5, 0x05);  // 23: data block checksum
    ASSERT_TRUE(writer.image().save(dir_.path / "bad.d64"));
    start((dir_.path / "bad.d64").string());
    {
        Chain chain(read_disk(8));
        EXPECT_EQ(bus_status(), STATUS_SECTOR_UNREADABLE);
        EXPECT_EQ(chain_lengths(chain.head).size(), 6u);  // five sectors, the sixth appended ahead
        auto image = writer.image().file_bytes();
        image.resize(5 * 256);
        write_image(chain.head, (dir_.path / "short.d64").c_str());
        EXPECT_EQ(reference::read_file(dir_.path / "short.d64"), image);
        EXPECT_EQ(text(), "T = 1  S = 5   \ndrive: 23,READ ERROR,01,05\n");
        EXPECT_TRUE(all_files_closed());
    }

    sim::SimOptions slow;
    slow.slow_drive_percent = 300;
    start("", slow);
    Chain chain(read_disk(8));
    EXPECT_EQ(bus_status(), BUS_ENDED_EARLY);
    EXPECT_EQ(text().find("drive:"), std::string::npos);
    EXPECT_TRUE(all_files_closed());
}

// The drive spends up to 15.1 s on a sector it cannot read before it says
// so; the read waits for it and shows its message (a cold drive on the
// first sector, with the motor to start and the head to move, too).
TEST_F(DiskRead, ASectorTheDriveRetriesLongestEndsWithItsMessage) {
    struct Case {
        int track, sector;
        std::uint8_t error_byte;
        const char* message;
    };
    for (const Case& c :
         {Case{10, 4, 0x02, "20,READ ERROR,10,04"}, Case{1, 0, 0x04, "22,READ ERROR,01,00"},
          Case{1, 0, 0x05, "23,READ ERROR,01,00"}, Case{1, 0, 0x09, "27,READ ERROR,01,00"},
          Case{1, 0, 0x0B, "29, DISK ID MISMATCH,01,00"}}) {
        sim::D64Writer writer("RETRIES");
        writer.set_error(c.track, c.sector, c.error_byte);
        const auto path = dir_.path / "retries.d64";
        ASSERT_TRUE(writer.image().save(path));
        start(path.string());
        Chain chain(read_disk(8));
        EXPECT_EQ(bus_status(), STATUS_SECTOR_UNREADABLE) << c.message;
        int16_t track = 1, sector = -1, before = 0;
        while (next_sector(&track, &sector) && !(track == c.track && sector == c.sector)) before++;
        auto image = writer.image().file_bytes();
        image.resize(std::size_t(256 * before));
        EXPECT_EQ(chain_bytes(chain.head), image) << c.message;
        const std::string shown = text();
        EXPECT_NE(shown.find(std::string("\ndrive: ") + c.message + "\n"), std::string::npos)
            << shown;
        EXPECT_TRUE(all_files_closed());
    }
}

TEST_F(DiskRead, NoDriveGivesNoChainAndOpensNothing) {
    sim::SimOptions options;
    options.no_drive = true;
    start("", options);
    EXPECT_EQ(read_disk(8), nullptr);
    EXPECT_EQ(bus_status(), BUS_NO_DEVICE);
    EXPECT_TRUE(all_files_closed());
    EXPECT_EQ(live_block_nodes(), 0);
}

}  // namespace
