// Writing through the bus driver on the simulated desk, as a program on the
// PC writes: a file saved and read back, the CLOSE that writes it holding
// the bus inside the UNLISTEN byte, a block written from a buffer, a
// protected disk refusing, and the disk as written saved at the end.
#include <gtest/gtest.h>

#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"
#include "tests/drive_writing/writing.h"

namespace {

using namespace writing;
using reference::TempDir;
using test::read_channel;
using test::SimDesk;

sim::SimOptions desk_with(const TempDir& dir, const sim::D64Image& disk) {
    const auto path = dir.path / "disk.d64";
    reference::write_file(path, disk.file_bytes());
    return test::options_with_disk(path.string());
}

std::string drive_status() {
    char text[81];
    read_drive_status(8, text, sizeof text);
    return text;
}

// Time passes on the desk with the program waiting.
void wait_ms(SimDesk& desk, sim::Nanos ms) {
    desk.machine().advance(ms * 1'000'000);
}

TEST(DeskWriting, AFileSavedThroughTheDriverReadsBackAndIsOnTheDisk) {
    TempDir dir;
    SimDesk desk(desk_with(dir, formatted_disk()));
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    EXPECT_EQ(drive_status(), "73,CBM DOS V2.6 1541,00,00");
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "0:HELLO,S,W");
    ASSERT_EQ(bus_status(), BUS_OK);
    wait_ms(desk, 1500);  // the OPEN's directory and BAM work
    const std::string data = file_bytes(700);
    file_write(2, reinterpret_cast<const uint8_t*>(data.data()), uint16_t(data.size()));
    EXPECT_EQ(bus_status(), BUS_OK);
    const sim::Nanos before = desk.machine().now();
    file_close(2);
    // The drive writes the last block, the entry and the BAM before it
    // takes the UNLISTEN: the driver waits that long (or gives up first).
    EXPECT_GE(desk.machine().now() - before, 1'400'000'000u);
    wait_ms(desk, 1000);
    EXPECT_EQ(drive_status(), "00, OK,00,00");
    const auto disk = desk.desk().dos()->disk_at(desk.machine().now());
    const Entry e = entry_named(disk, "HELLO");
    EXPECT_EQ(e.type, 0x81);
    EXPECT_EQ(e.blocks, 3);
    EXPECT_EQ(chain_bytes(disk, e.first), data);
    // Read back over the bus.
    ASSERT_EQ(test::open_channel(8, 3, "0:HELLO"), BUS_OK);
    const auto r = read_channel(8, 0x63);
    EXPECT_EQ(r.status, BUS_EOI);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), data);
    EXPECT_EQ(test::close_channel(8, 3), BUS_OK);
}

TEST(DeskWriting, ABufferWrittenToABlockWithU2) {
    TempDir dir;
    SimDesk desk(desk_with(dir, formatted_disk()));
    bus_init(1, 1);
    uint8_t command = 15, buffer = 5;
    file_open(15, 8, &command, "");
    file_open(5, 8, &buffer, "#");
    ASSERT_EQ(bus_status(), BUS_OK);
    std::string block(256, '\0');
    for (int i = 0; i < 256; ++i) block[std::size_t(i)] = char(255 - i);
    // The buffer pointer starts at 1 and wraps: byte 0 comes last.
    std::string sent = block.substr(1) + block.substr(0, 1);
    file_write(5, reinterpret_cast<const uint8_t*>(sent.data()), 256);
    const std::string u2 = "U2 5 0 1 0";
    file_write(15, reinterpret_cast<const uint8_t*>(u2.data()), uint16_t(u2.size()));
    wait_ms(desk, 1500);
    EXPECT_EQ(drive_status(), "00, OK,00,00");
    const auto disk = desk.desk().dos()->disk_at(desk.machine().now());
    EXPECT_EQ(std::string(disk.sector(1, 0).begin(), disk.sector(1, 0).end()), block);
    file_close(5);
    file_close(15);
}

TEST(DeskWriting, AProtectedDiskRefusesAndStaysAsItWas) {
    TempDir dir;
    const auto start = formatted_disk();
    auto options = desk_with(dir, start);
    options.write_protect = true;
    SimDesk desk(options);
    bus_init(1, 1);
    uint8_t secondary = 2;
    file_open(2, 8, &secondary, "0:NEW,S,W");
    wait_ms(desk, 2000);
    EXPECT_EQ(drive_status(), "26, WRITE PROTECT ON,18,00");
    file_close(2);
    EXPECT_EQ(desk.desk().dos()->disk_at(sim::never).file_bytes(), start.file_bytes());
}

TEST(DeskWriting, TheDiskAsWrittenIsSavedAtTheEndAndTheImageNamedStaysAsItWas) {
    REQUIRE_REFERENCE_TOOL("cbmconvert");
    TempDir dir;
    const auto start = formatted_disk();
    auto options = desk_with(dir, start);
    options.save_disk_path = (dir.path / "saved.d64").string();
    const std::string data = file_bytes(3000);
    {
        SimDesk desk(options);
        bus_init(1, 1);
        uint8_t secondary = 1;
        file_open(1, 8, &secondary, "0:SAVED");  // secondary 1: a program
        wait_ms(desk, 1500);
        file_write(1, reinterpret_cast<const uint8_t*>(data.data()), uint16_t(data.size()));
        file_close(1);
        wait_ms(desk, 1000);
        EXPECT_EQ(drive_status(), "00, OK,00,00");
        std::string error;
        ASSERT_TRUE(desk.desk().finish(error)) << error;
    }
    EXPECT_EQ(reference::read_file(dir.path / "disk.d64"), start.file_bytes());
    const auto out = dir.path / "out";
    reference::cbmconvert_extract(dir.path / "saved.d64", out);
    const auto extracted = reference::extracted_file(out, "saved");
    ASSERT_FALSE(extracted.empty());
    EXPECT_EQ(reference::read_file(extracted), std::vector<std::uint8_t>(data.begin(), data.end()));
}

}  // namespace
