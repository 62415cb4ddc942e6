// Files read through the bus, with the driver's addressing commands, are
// the bytes that Debian's cbmconvert extracts from the same cc1541 image.
#include <gtest/gtest.h>

#include <cctype>

#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

namespace {

using test::close_channel;
using test::open_channel;
using test::read_channel;

TEST(Reference, FilesReadThroughTheBusAsCbmconvertExtractsThem) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    REQUIRE_REFERENCE_TOOL("cbmconvert");
    reference::TempDir dir;
    const std::vector<reference::NewFile> files = {
        {"one", "", 1}, {"edge", "", 254}, {"edge plus", "-T SEQ", 255}, {"mid", "-T USR", 3000}};
    const auto image = reference::make_cc1541_disk(dir, "-n 'bus read'", files);
    const auto out = dir.path / "out";
    reference::cbmconvert_extract(image, out);

    test::SimDesk desk(test::options_with_disk(image.string()));
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    // Spin the disk up and read its BAM first: the first job after power-on
    // takes the drive over a second, about as long as the driver waits.
    send_drive_command(8, "I");
    ASSERT_EQ(bus_status(), BUS_OK);
    for (const auto& f : files) {
        std::string name = "0:";
        for (char c : f.name) name += char(std::toupper(c));  // cc1541 stores it shifted
        ASSERT_EQ(open_channel(8, 2, name.c_str()), BUS_OK) << f.name;
        const auto got = read_channel(8, 0x62);
        EXPECT_EQ(close_channel(8, 2), BUS_OK);
        EXPECT_EQ(got.status, BUS_EOI) << f.name;
        const auto extracted = reference::extracted_file(out, f.name);
        ASSERT_FALSE(extracted.empty()) << f.name;
        EXPECT_EQ(got.bytes, reference::as_the_drive_sends(reference::read_file(extracted)))
            << f.name;
    }
}

}  // namespace
