// A disk without a bad sector: the image is the disk, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

TEST(GoodDisk, ImageIsTheDiskByteForByte) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    reference::TempDir dir;
    const fs::path disk = damaged_disk(dir, {});
    ReadDesk desk(test::options_with_disk(disk.string()));
    const ReadRun r = desk.read(plain_options());
    EXPECT_EQ(r.status, 0) << r.text;
    const std::vector<std::uint8_t> want = reference::read_file(disk);
    EXPECT_EQ(want.size(), sim::D64Image::size_35);
    EXPECT_TRUE(r.image == want) << "the image differs from the disk";
    // Nothing else is left beside it: the temporary file took its name.
    EXPECT_EQ(r.files, std::vector<std::string>{"image.d64"});
    // Output that is no terminal: the summary line alone, no map unless asked.
    EXPECT_NE(r.text.find("683 of 683 sectors read, 0 bad"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("track  1  "), std::string::npos) << r.text;
    EXPECT_EQ(std::count(r.text.begin(), r.text.end(), '\n'), 1) << r.text;
}

}  // namespace
