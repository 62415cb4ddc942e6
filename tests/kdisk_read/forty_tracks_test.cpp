// --tracks 40: tracks 36 to 40 read through the drive's job queue, into a
// 196,608-byte image, or 197,376 bytes with the error block; on a disk of
// 35 tracks the extra ones have no sync.
#include <gtest/gtest.h>

#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

kdisk_options forty() {
    kdisk_options o = plain_options();
    o.tracks = 40;
    return o;
}

TEST(FortyTracks, AFortyTrackDiskWholeAndWithABadSectorOnAnExtraTrack) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    struct Case {
        std::vector<ErrorByte> errors;
        std::size_t size;
        int status;
    };
    for (const Case& c : {Case{{}, sim::D64Image::size_40, 0},
                          Case{{{38, 4, 0x05}, {2, 2, 0x04}}, sim::D64Image::size_40_errors, 3}}) {
        reference::TempDir dir;
        const fs::path disk = damaged_disk(dir, c.errors, "-4");
        std::vector<std::uint8_t> want = reference::read_file(disk);
        ReadDesk desk(test::options_with_disk(disk.string()));
        const ReadRun r = desk.read(forty());
        EXPECT_EQ(r.status, c.status) << r.text;
        ASSERT_EQ(r.image.size(), c.size) << r.text;
        if (c.errors.empty()) {
            EXPECT_TRUE(r.image == want);
            continue;
        }
        const std::size_t block = sim::D64Image::size_40;
        EXPECT_EQ(r.image[block + sim::D64Image::sector_index(38, 4)], 0x05);
        EXPECT_EQ(r.image[block + sim::D64Image::sector_index(2, 2)], 0x04);
        EXPECT_EQ(r.image[block + sim::D64Image::sector_index(40, 16)], 0x01);
        // Every sector of tracks 36 to 40 but the bad one, exact.
        for (int track = 36; track <= 40; track++) {
            for (int sector = 0; sector < 17; sector++) {
                if (track == 38 && sector == 4) continue;
                EXPECT_EQ(sector_of(r.image, track, sector), sector_of(want, track, sector))
                    << track << "/" << sector;
            }
        }
        EXPECT_NE(r.text.find("   38      4     3  23,READ ERROR,38,04"), std::string::npos)
            << r.text;
    }
}

// The standard read tries two sectors of a track without sync and skips
// the rest; the fast one tries each (a job that finds no sync costs tens of
// milliseconds, not the DOS's retries): the same image either way.
TEST(FortyTracks, OnADiskOfThirtyFiveTheExtraTracksHaveNoSync) {
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "--standard" : "fast");
        ReadDesk desk{sim::SimOptions{}};
        kdisk_options options = forty();
        options.standard = standard;
        const ReadRun r = desk.read(options);
        EXPECT_EQ(r.status, 3) << r.text;
        ASSERT_EQ(r.image.size(), sim::D64Image::size_40_errors);
        for (int i = 683; i < 768; i++) EXPECT_EQ(r.image[sim::D64Image::size_40 + i], 0x03) << i;
        EXPECT_NE(r.text.find("85 sectors could not be read"), std::string::npos) << r.text;
        const bool skipped = r.text.find("not tried: the track has no sync") != std::string::npos;
        EXPECT_EQ(skipped, standard) << r.text;
        if (!standard) {
            EXPECT_NE(r.text.find("   40     16     3  21,READ ERROR,40,16"), std::string::npos)
                << r.text;
        }
    }
}

}  // namespace
