// The read's passes over a scripted source: what is read when, what the
// image keeps of each try, and the rule for a track without sync.
#include <gtest/gtest.h>

#include <algorithm>

#include "kdisk/image_file.h"
#include "kdisk/read_image.h"
#include "kdisk/read_progress.h"
#include "kdisk/read_sectors.h"
#include "tests/kdisk_read/read_fixture.h"
#include "tests/kdisk_read/scripted_source.h"

namespace {

using Place = std::pair<int, int>;

// Runs the real passes with the sector source replaced by a script. The results stay in shared
// state, rescue_image and the script's list of reads, which the tests inspect after run() returns;
// a test that runs more than once frees the image in between.
class ReadPasses : public ::testing::Test {
  protected:
    // The passes run on a desk (the console and the BIOS tick count are
    // the simulated PC's), with the script under them.
    read_end run(const scripted::Script& script, int retries, bool quiet = true) {
        // The script and the image must both be in place before the passes start, as these fetch
        // from the one and store into the other.
        scripted::start(script);
        kdisk_options options = rescue::plain_options();
        options.retries = int16_t(retries);
        options.quiet = quiet;
        // Asked for outright, because the console here is a file and not a terminal.
        options.progress = !quiet;
        EXPECT_TRUE(image_start(35));
        progress_start(options);
        fetched_sector last{};
        return read_all_sectors(options, &last);
    }
    // The tests that loop have already freed their last image when this runs, so image_free must
    // accept having nothing to free.
    void TearDown() override { image_free(); }

    // The position in disk order, counted from 0: 1/7 is 7 and 2/3 is 21 + 3 = 24.
    static int index(int track, int sector) { return image_index(int16_t(track), int16_t(sector)); }
    // Counts the requests that reached the source, whatever the image recorded about them.
    static int tries_of(int track, int sector) {
        const auto& r = scripted::reads();
        return int(std::count(r.begin(), r.end(), Place{track, sector}));
    }

    rescue::ReadDesk desk_{sim::SimOptions{}};
};

TEST_F(ReadPasses, EverySectorOnceInTrackOrderThenTheBadOnesAgain) {
    // A sector's list gives the drive's code for each try in turn, 0 being a good read. The last
    // code repeats, so a single 23 fails on every try; sectors without a list read at once.
    scripted::Script s;
    s.codes[{2, 3}] = {23};
    s.codes[{1, 7}] = {20};
    EXPECT_EQ(run(s, 2), READ_COMPLETE);
    const auto& r = scripted::reads();
    // 683 reads in the first pass, then two bad sectors in each of two retry passes.
    ASSERT_EQ(r.size(), 683u + 2 * 2);
    EXPECT_EQ(r[0], (Place{1, 0}));
    EXPECT_EQ(r[682], (Place{35, 16}));
    // Each retry pass takes the bad sectors in disk order.
    EXPECT_EQ(std::vector<Place>(r.begin() + 683, r.end()),
              (std::vector<Place>{{1, 7}, {2, 3}, {1, 7}, {2, 3}}));
    EXPECT_EQ(rescue_image->outcome[index(1, 7)], SECTOR_BAD);
    EXPECT_EQ(rescue_image->code[index(2, 3)], 23);
    EXPECT_EQ(image_count(SECTOR_GOOD), 681);
}

TEST_F(ReadPasses, ASectorThatReadsOnARetryIsTakenAsRead) {
    scripted::Script s;
    // Fails in the first pass and in the first retry, then reads in the second: three tries. 5/5
    // reads in the first retry and is left alone in the second, hence two.
    s.codes[{4, 4}] = {23, 23, 0};
    s.codes[{5, 5}] = {21, 0};
    EXPECT_EQ(run(s, 2), READ_COMPLETE);
    EXPECT_EQ(image_count(SECTOR_GOOD), 683);
    EXPECT_EQ(tries_of(4, 4), 3);
    EXPECT_EQ(tries_of(5, 5), 2);
    // The 23s had already left damaged bytes in the image; the good try must replace them.
    const std::uint8_t* bytes = image_sector(4, 4);
    for (int i = 0; i < 256; i++) ASSERT_EQ(bytes[i], scripted::byte_of(4, 4, i)) << i;
}

TEST_F(ReadPasses, BytesOfAChecksumErrorOutliveALaterErrorWithoutData) {
    // 23 brings the drive's bytes; a 20 afterwards brings none: the image
    // keeps the bytes, and the 23.
    scripted::Script s;
    s.codes[{6, 1}] = {23, 20, 20};
    s.codes[{6, 2}] = {20, 22, 29};
    EXPECT_EQ(run(s, 2), READ_COMPLETE);
    EXPECT_EQ(rescue_image->code[index(6, 1)], 23);
    EXPECT_TRUE(rescue_image->has_data[index(6, 1)]);
    // The script flips bit 0x40 of the first byte on a 23, so this value can only have come from
    // the failed try.
    EXPECT_EQ(image_sector(6, 1)[0], scripted::byte_of(6, 1, 0) ^ 0x40);
    // Without any data, the last word of the drive counts; the bytes stay zero.
    EXPECT_EQ(rescue_image->code[index(6, 2)], 29);
    const std::uint8_t* none = image_sector(6, 2);
    EXPECT_TRUE(std::all_of(none, none + 256, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(ReadPasses, ATrackWithoutSyncIsGivenUpAfterTwoSectors) {
    scripted::Script s;
    for (int sector = 0; sector < 21; sector++) s.codes[{8, sector}] = {21};
    EXPECT_EQ(run(s, 2), READ_COMPLETE);
    // Sectors 0 and 1, three times each; the other 19 never.
    EXPECT_EQ(tries_of(8, 0), 3);
    EXPECT_EQ(tries_of(8, 1), 3);
    for (int sector = 2; sector < 21; sector++) EXPECT_EQ(tries_of(8, sector), 0) << sector;
    EXPECT_EQ(image_count(SECTOR_SKIPPED), 19);
    // A skipped sector is marked in the error block as one without sync, though it was not tried
    // itself.
    EXPECT_EQ(error_byte(int16_t(index(8, 20))), 0x03);
}

TEST_F(ReadPasses, WhatMakesATrackWithoutSync) {
    struct Case {
        const char* what;
        // Sectors of track 9 not listed read well, so in the second case sector 0 proves that the
        // track has sync before the first 21 comes.
        std::vector<std::pair<int, std::vector<int>>> codes;  // sector -> codes on track 9
        int skipped;
    };
    const std::vector<Case> cases = {
        {"one 21 alone", {{0, {21}}}, 0},
        {"a read before the 21s", {{1, {21}}, {2, {21}}, {3, {21}}}, 0},
        {"a 21 and another error", {{0, {21}}, {1, {20}}, {2, {21}}}, 0},
        {"two 21s first", {{0, {21}}, {1, {21}}}, 19},
    };
    for (const Case& c : cases) {
        scripted::Script s;
        for (const auto& [sector, codes] : c.codes) s.codes[{9, sector}] = codes;
        // Without retries the count shows the first pass's decision alone. Skipped sectors still
        // leave the read complete: that value says that the passes ran to their end, not that the
        // disk is whole.
        EXPECT_EQ(run(s, 0), READ_COMPLETE) << c.what;
        EXPECT_EQ(image_count(SECTOR_SKIPPED), c.skipped) << c.what;
        image_free();
    }
}

TEST_F(ReadPasses, ATrackWithSyncAfterAllIsReadWhenARetryWorks) {
    scripted::Script s;
    s.codes[{10, 0}] = {21};
    // The first pass gives up the track after 10/0 and 10/1. In the retry 10/0 fails again, 10/1
    // reads, and that lifts the skip, so 10/0 is the one sector missing from 683.
    s.codes[{10, 1}] = {21, 0};
    EXPECT_EQ(run(s, 1), READ_COMPLETE);
    // The retry of 10/1 read: the 19 skipped sectors were read in that pass.
    EXPECT_EQ(image_count(SECTOR_SKIPPED), 0);
    EXPECT_EQ(image_count(SECTOR_GOOD), 682);
    for (int sector = 2; sector < 21; sector++) EXPECT_EQ(tries_of(10, sector), 1) << sector;
}

TEST_F(ReadPasses, AStopEndsThePassWhereItCame) {
    scripted::Script s;
    // Thirty reads are the 21 sectors of track 1 and sectors 0 to 8 of track 2, so 2/20, looked at
    // below, was not reached.
    s.stop_after = 30;
    EXPECT_EQ(run(s, 2), READ_STOPPED);
    EXPECT_EQ(scripted::reads().size(), 30u);
    EXPECT_EQ(image_count(SECTOR_GOOD), 30);
    EXPECT_EQ(image_count(SECTOR_UNREAD), 683 - 30);
    EXPECT_EQ(error_byte(int16_t(index(2, 20))), 0x00);  // never read
}

TEST_F(ReadPasses, TheErrorBlockByErrorMapAndByWhatFailed) {
    // 174,848 is 683 sectors of 256 bytes, and the block adds a byte for each: 175,531. Under AUTO
    // a bad sector brings the block; ALWAYS and NEVER settle it whatever was read.
    struct Case {
        kdisk_error_map mode;
        bool bad_sector;
        std::size_t size;
    };
    for (const Case c :
         {Case{ERROR_MAP_AUTO, false, 174'848}, Case{ERROR_MAP_AUTO, true, 175'531},
          Case{ERROR_MAP_ALWAYS, false, 175'531}, Case{ERROR_MAP_NEVER, true, 174'848}}) {
        scripted::Script s;
        if (c.bad_sector) s.codes[{1, 1}] = {22};
        run(s, 0);
        reference::TempDir dir;
        const std::string path = (dir.path / "image.d64").string();
        ASSERT_TRUE(write_image_file(path.c_str(), image_wants_error_block(c.mode)));
        const auto image = reference::read_file(path);
        ASSERT_EQ(image.size(), c.size) << c.mode << c.bad_sector;
        if (c.size == 175'531) {
            EXPECT_EQ(image[174'848 + 1], c.bad_sector ? 0x04 : 0x01);
        }
        // A sector without data is zeros.
        EXPECT_EQ(image[256], c.bad_sector ? 0x00 : scripted::byte_of(1, 1, 0));
        // Sector 1/2 keeps its offset although 1/1 before it brought no data.
        EXPECT_EQ(image[512], scripted::byte_of(1, 2, 0));
        image_free();
    }
}

TEST_F(ReadPasses, TheProgressLineIsRewrittenInPlace) {
    scripted::Script s;
    s.codes[{3, 2}] = {23};
    EXPECT_EQ(run(s, 0, false), READ_COMPLETE);
    progress_end();
    const std::string text = desk_.screen_text();
    // One line on the screen, as the last sector left it: 683 of 683.
    const auto at = text.find("track 35 sector 16  683 of 683");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("1 bad", at), std::string::npos) << text;
    // The first "track " is that of the final line and no second follows, so none of the earlier
    // states of the line remain in the output.
    EXPECT_EQ(text.find("track "), at) << text;
    EXPECT_EQ(text.find("track ", at + 1), std::string::npos) << text;
}

TEST_F(ReadPasses, TheProgressLineThenTheMapAndTheTable) {
    scripted::Script s;
    s.codes[{3, 2}] = {23};
    s.codes[{20, 18}] = {20};
    // Track 27 has 18 sectors: two are tried and 16 skipped. With 3/2 and 20/18 that makes four
    // sectors for the retry pass, and 20 that could not be read.
    for (int sector = 0; sector < 18; sector++) s.codes[{27, sector}] = {21};
    EXPECT_EQ(run(s, 1, false), READ_COMPLETE);
    progress_end();
    print_disk_map();
    print_bad_sectors();
    const std::string text = desk_.screen_text();
    // The line as the last sector left it, rewritten in place: once on the screen.
    EXPECT_NE(text.find("retry 1: track 27 sector  1  4 of 4  4 still bad"), std::string::npos)
        << text;
    EXPECT_NE(text.find("track  3  ..E.................."), std::string::npos) << text;
    EXPECT_NE(text.find("track 20  ..................E\n"), std::string::npos) << text;
    // In the map a dot is a sector read, E one that failed and a dash one skipped.
    EXPECT_NE(text.find("track 27  EE----------------\n"), std::string::npos) << text;
    EXPECT_NE(text.find("track 35  .................\n"), std::string::npos) << text;
    EXPECT_NE(text.find("20 sectors could not be read"), std::string::npos) << text;
    EXPECT_NE(text.find("   27      5     0  21, not tried: the track has no sync"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    3      2     2  23,READ ERROR,03,02 (its bytes as read)"),
              std::string::npos)
        << text;
    // Carriage returns and escape sequences count as failures too: the output may hold printable
    // ASCII and newlines, nothing else.
    for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

}  // namespace
