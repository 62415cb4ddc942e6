// A disk with ten sectors the drive can never read, of each kind of read
// error, and ten weak ones that fail their first reads: the rescue read
// keeps every sector it can, and says which it cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <numeric>
#include <sstream>

#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

// Hard errors: D64 error byte and the drive's number.
const std::vector<ErrorByte> hard = {
    {3, 5, 0x02},   {5, 1, 0x03},  {7, 9, 0x03},  {9, 14, 0x04},  {12, 0, 0x04},
    {16, 20, 0x05}, {21, 3, 0x05}, {26, 7, 0x09}, {30, 17, 0x09}, {34, 2, 0x0B},
};
// Holds for the codes in hard, 0x02 to 0x0B, which give 20 to 29: 0x05 becomes 23. It does not fit
// a good sector's 0x01, which would give 19.
int drive_number(std::uint8_t code) {
    return code + 18;
}

// A sector whose first reads fail, failures times, before it reads well.
struct Weak {
    int track, sector, failures;
};
// No sector here is also in hard, and no count is above 2: the totals below (673 read, 20 bad
// without retries) rest on the first, and success within three tries on the second.
const std::vector<Weak> weak = {{1, 4, 1},  {2, 20, 2},  {6, 6, 1},  {10, 10, 2}, {17, 0, 1},
                                {19, 7, 2}, {24, 18, 1}, {28, 3, 2}, {31, 9, 1},  {35, 16, 2}};

// The hard errors come with the disk file; the weak sectors are added to the simulator's options
// here.
sim::SimOptions damaged_desk(const fs::path& disk) {
    sim::SimOptions o = test::options_with_disk(disk.string());
    for (const Weak& w : weak) o.weak_sectors.push_back({w.track, w.sector, w.failures, false});
    return o;
}

bool is_hard(int track, int sector) {
    return std::any_of(hard.begin(), hard.end(),
                       [&](const ErrorByte& e) { return e.track == track && e.sector == sector; });
}

// Each test gets its own directory and damaged disk, and original_ holds the sector bytes to
// compare with.
class DamagedDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_REFERENCE_TOOL("cc1541");
        disk_ = damaged_disk(dir_, hard);
        original_ = sim::D64Image::load(disk_).image->file_bytes();
        original_.resize(sim::D64Image::size_35);  // the sectors, without the error block
    }
    reference::TempDir dir_;
    fs::path disk_;
    std::vector<std::uint8_t> original_;
};

TEST_F(DamagedDisk, GoodAndWeakSectorsExactBadOnesInTheErrorMap) {
    ReadDesk desk(damaged_desk(disk_));
    const ReadRun r = desk.read(plain_options());
    EXPECT_EQ(r.status, 3) << r.text;
    // The checks below index into the image and its error block, so a wrong size must end the test
    // here.
    ASSERT_EQ(r.image.size(), sim::D64Image::size_35_errors) << r.text;
    EXPECT_EQ(r.files, std::vector<std::string>{"image.d64"});

    int exact = 0;
    for (int track = 1; track <= 35; track++) {
        for (int sector = 0; sector < sim::D64Image::sectors_in_track(track); sector++) {
            const std::size_t index = sim::D64Image::sector_index(track, sector);
            // The error bytes follow the sectors, one each in index order: 5/1 has index 4 * 21 +
            // 1 = 85, so its byte is at size_35 + 85.
            const std::uint8_t code = r.image[sim::D64Image::size_35 + index];
            const auto got = sector_of(r.image, track, sector);
            const auto want = sector_of(original_, track, sector);
            if (!is_hard(track, sector)) {
                EXPECT_EQ(code, 0x01) << track << "/" << sector;
                // Counted, not checked one by one: 683 sectors less the 10 hard ones leave 673.
                if (got == want) exact++;
            }
        }
    }
    EXPECT_EQ(exact, 673) << "every good and weak sector as the disk holds it";

    for (const ErrorByte& e : hard) {
        const std::size_t index = sim::D64Image::sector_index(e.track, e.sector);
        EXPECT_EQ(r.image[sim::D64Image::size_35 + index], e.code) << e.track << "/" << e.sector;
        const auto got = sector_of(r.image, e.track, e.sector);
        const auto want = sector_of(original_, e.track, e.sector);
        // A checksum error still yields data; with the other codes the sector is filled with
        // zeros.
        if (e.code == 0x05) {
            // The drive's own bytes: nearly right, and not the sector.
            const auto differ = std::inner_product(got.begin(), got.end(), want.begin(), 0,
                                                   std::plus<>(), std::not_equal_to<>());
            EXPECT_EQ(differ, 1) << e.track << "/" << e.sector;
        } else {
            EXPECT_EQ(got, std::vector<std::uint8_t>(256, 0)) << e.track << "/" << e.sector;
        }
        // Its row in the table: track, sector, three tries, the message.
        std::ostringstream row;
        // For 5/1 with code 0x03 this builds "    5      1     3  21,". The widths must match the
        // report's columns exactly.
        row << std::setw(5) << e.track << std::setw(7) << e.sector << std::setw(6) << 3 << "  "
            << drive_number(e.code) << ",";
        EXPECT_NE(r.text.find(row.str()), std::string::npos) << row.str() << "\n" << r.text;
    }
    EXPECT_NE(r.text.find("10 sectors could not be read"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("673 of 683 sectors read, 10 bad, "), std::string::npos) << r.text;
}

TEST_F(DamagedDisk, WithoutRetriesTheWeakSectorsAreInTheMapToo) {
    ReadDesk desk(damaged_desk(disk_));
    kdisk_options options = plain_options();
    // One try only, so even a weak sector that fails just once is given up.
    options.retries = 0;
    const ReadRun r = desk.read(options);
    EXPECT_EQ(r.status, 3) << r.text;
    ASSERT_EQ(r.image.size(), sim::D64Image::size_35_errors);
    for (const Weak& w : weak) {
        const std::size_t index = sim::D64Image::sector_index(w.track, w.sector);
        // A weak sector's failed read counts as a checksum error, drive number 23.
        EXPECT_EQ(r.image[sim::D64Image::size_35 + index], 0x05) << w.track << "/" << w.sector;
    }
    // The ten hard sectors and the ten weak ones.
    EXPECT_NE(r.text.find("20 sectors could not be read"), std::string::npos) << r.text;
}

}  // namespace
