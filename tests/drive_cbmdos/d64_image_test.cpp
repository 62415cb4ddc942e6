// D64 images: the four sizes, refusing others, error bytes, and the writer's
// layout (BAM, interleave, directory chain).
#include "drive/disk/d64_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "drive/cbmdos/directory.h"
#include "drive/disk/d64_writer.h"
#include "drive/disk/demo_disk.h"

namespace {

using sim::D64Image;

struct SizeCase {
    std::size_t size;
    int tracks;
    bool errors;
};

TEST(D64Image, LoadsTheFourSizes) {
    // 35 tracks hold 683 sectors and 40 hold 768. At 256 bytes each that is 174,848 and 196,608,
    // and one error byte per sector adds 683 or 768.
    for (const SizeCase c : {SizeCase{174'848, 35, false}, SizeCase{175'531, 35, true},
                             SizeCase{196'608, 40, false}, SizeCase{197'376, 40, true}}) {
        std::vector<std::uint8_t> bytes(c.size, 0);
        // Mark the last sector and, with errors, its error byte.
        const std::size_t data = c.tracks == 35 ? 174'848 : 196'608;
        bytes[data - 1] = 0x5A;
        // The error bytes follow the data in sector order, so the file's last byte belongs to the
        // last sector.
        if (c.errors) bytes.back() = 0x05;
        const auto r = D64Image::from_bytes(bytes, "x.d64");
        ASSERT_TRUE(r) << c.size << ": " << r.error;
        EXPECT_EQ(r.image->tracks(), c.tracks);
        EXPECT_EQ(r.image->has_error_bytes(), c.errors);
        EXPECT_EQ(r.image->sector_count(), c.tracks == 35 ? 683 : 768);
        const int last = c.tracks;
        // Tracks from 31 on have 17 sectors, which makes 16 the last one for both disk sizes.
        EXPECT_EQ(r.image->sector(last, 16)[255], 0x5A);
        EXPECT_EQ(r.image->error_byte(last, 16), c.errors ? 0x05 : sim::sector_ok);
        EXPECT_EQ(r.image->file_bytes(), bytes);
    }
}

TEST(D64Image, RefusesOtherSizesWithTheirSize) {
    // An empty file, a small one, one a single byte short, and 802 whole sectors: a multiple of
    // 256 is not enough to be accepted.
    for (std::size_t size :
         {std::size_t(0), std::size_t(1234), std::size_t(174'847), std::size_t(205'312)}) {
        const auto r = D64Image::from_bytes(std::vector<std::uint8_t>(size), "disk.d64");
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, "disk.d64: not a D64 image (size " + std::to_string(size) +
                               "; expected 174848, 175531, 196608 or 197376 bytes)");
    }
    const auto missing = D64Image::load("/nonexistent/dir/none.d64");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("none.d64"), std::string::npos);
}

TEST(D64Image, TrackOffsetsFollowTheSpeedZones) {
    EXPECT_EQ(D64Image::sector_index(1, 0), 0u);
    // Tracks 1 to 17 have 21 sectors each: 17 * 21 = 357, times 256 is $16500. Then come 19
    // sectors a track up to 24, 18 up to 30, and 17 from there on, so track 25 starts at 357 + 7 *
    // 19 = 490.
    EXPECT_EQ(D64Image::sector_index(18, 0) * 256, 0x16500u);
    EXPECT_EQ(D64Image::sector_index(25, 0), 490u);
    EXPECT_EQ(D64Image::sector_index(31, 0), 598u);
    EXPECT_EQ(D64Image::sector_index(35, 16), 682u);
    EXPECT_EQ(D64Image::sector_index(40, 16), 767u);
    D64Image image(35);
    // sector_index knows nothing of a disk's size, but has_sector depends on the image: track 40
    // exists only on the larger one.
    EXPECT_TRUE(image.has_sector(17, 20));
    EXPECT_FALSE(image.has_sector(18, 19));
    EXPECT_FALSE(image.has_sector(36, 0));
    EXPECT_FALSE(image.has_sector(0, 0));
    EXPECT_TRUE(D64Image(40).has_sector(40, 16));
}

TEST(D64Image, SavesAndLoadsBack) {
    sim::D64Writer w("SAVED", "SV", 40);
    w.add_file("A", sim::file_prg, std::vector<std::uint8_t>(600, 0x11));
    // One error is enough for the file to carry error bytes for the whole disk, hence the longer
    // size expected below.
    w.set_error(1, 0, 0x05);
    const auto path = std::filesystem::temp_directory_path() / "kestrel_dos_saved.d64";
    ASSERT_TRUE(w.image().save(path));
    const auto r = D64Image::load(path);
    // Removed before the assertion, so that a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.image->file_bytes(), w.image().file_bytes());
    EXPECT_EQ(r.image->file_bytes().size(), D64Image::size_40_errors);
}

TEST(D64Writer, BlankDiskHasTheStandardBam) {
    sim::D64Writer w("TEST DISK", "AB");
    const auto bam = w.image().sector(18, 0);
    EXPECT_EQ(bam[0], 18);
    EXPECT_EQ(bam[1], 1);
    EXPECT_EQ(bam[2], 0x41);
    // Track 18 is left out of the count: 683 - 19 = 664.
    EXPECT_EQ(sim::bam_blocks_free(bam), 664);
    // The entry for track t starts at 4 * t with its number of free sectors, here 19 - 2.
    EXPECT_EQ(bam[4 * 18], 17);  // 18/0 and 18/1 used
    EXPECT_EQ(bam[0x90], 'T');
    // The name field starts at $90. "TEST DISK" fills nine bytes, so $99 is the first byte of
    // padding.
    EXPECT_EQ(bam[0x99], 0xA0);
    EXPECT_EQ(bam[0xA2], 'A');
    EXPECT_EQ(bam[0xA3], 'B');
    EXPECT_EQ(bam[0xA5], '2');
    EXPECT_EQ(bam[0xA6], 'A');
    EXPECT_EQ(w.image().sector(18, 1)[0], 0);
    EXPECT_EQ(w.image().sector(18, 1)[1], 0xFF);
}

TEST(D64Writer, FilesUseInterleaveTenAndTheBamKeepsCount) {
    sim::D64Writer w("X", "00");
    // Five full blocks of 254 bytes and three bytes over, so the sixth block is a short one.
    std::vector<std::uint8_t> data(5 * 254 + 3);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i);
    const auto first = w.add_file("FIVE", sim::file_prg, data);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->track, 17);
    EXPECT_EQ(first->sector, 0);
    // 17/0, 17/10, 17/20, 17/8, 17/18, 17/6 as the 1541 lays a file out.
    std::vector<int> sectors;
    int t = first->track, s = first->sector;
    std::vector<std::uint8_t> payload;
    while (t != 0) {
        EXPECT_FALSE(w.is_free(t, s));
        const auto block = w.image().sector(t, s);
        sectors.push_back(s);
        // In the last block the track link is 0 and byte 1 is the index of the last byte used.
        // Three bytes lie at 2 to 4, so byte 1 is 4 and the end is 5.
        const std::size_t end = block[0] ? 256 : std::size_t(block[1]) + 1;
        payload.insert(payload.end(), block.begin() + 2, block.begin() + std::ptrdiff_t(end));
        t = block[0], s = block[1];
    }
    // Past the end of the track the step takes off its 21 sectors and one more: 20 + 10 - 22 = 8,
    // and 18 + 10 - 22 = 6.
    EXPECT_EQ(sectors, (std::vector<int>{0, 10, 20, 8, 18, 6}));
    EXPECT_EQ(payload, data);
    EXPECT_EQ(w.blocks_free(), 664 - 6);
    const auto entry = w.image().sector(18, 1).subspan(0, 32);
    EXPECT_EQ(entry[2], sim::file_prg);
    EXPECT_EQ(entry[0x1E], 6);
}

TEST(D64Writer, DirectoryGrowsWithInterleaveThreeUpTo144Files) {
    sim::D64Writer w("FULL", "00");
    const std::vector<std::uint8_t> one{1, 2, 3};
    for (int i = 0; i < 144; ++i)
        ASSERT_TRUE(w.add_file(std::string("F").append(std::to_string(i)), sim::file_seq, one));
    // The directory is what is full here: 18 sectors of 8 entries make 144, while 520 blocks are
    // still free.
    EXPECT_FALSE(w.add_file("ONE MORE", sim::file_seq, one));
    std::vector<int> chain;
    for (int t = 18, s = 1; t != 0;) {
        chain.push_back(s);
        const auto d = w.image().sector(t, s);
        t = d[0], s = d[1];
    }
    EXPECT_EQ(chain,
              (std::vector<int>{1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18}));
    // Each file takes one block. The sectors the directory grows into are on track 18 and do not
    // count.
    EXPECT_EQ(w.blocks_free(), 664 - 144);
}

TEST(D64Writer, FullDiskRefusesAndChangesNothing) {
    sim::D64Writer w("X", "00");
    ASSERT_TRUE(w.add_file("BIG", sim::file_prg, std::vector<std::uint8_t>(664 * 254, 0xEE)));
    EXPECT_EQ(w.blocks_free(), 0);
    const auto before = w.image().file_bytes();
    EXPECT_FALSE(w.add_file("MORE", sim::file_prg, std::vector<std::uint8_t>(10)));
    // Comparing the whole image also catches a stray directory entry or BAM change.
    EXPECT_EQ(w.image().file_bytes(), before);
    // Every sector off track 18 holds a block of the file exactly once.
    std::set<std::pair<int, int>> seen;
    for (int t = 17, s = 0; t != 0;) {
        // Asserting that each sector is new also ends the walk if the chain should loop.
        ASSERT_TRUE(seen.insert({t, s}).second);
        const auto d = w.image().sector(t, s);
        t = d[0], s = d[1];
    }
    EXPECT_EQ(seen.size(), 664u);
}

TEST(DemoDisk, IsAValidImageStartingWithAProgram) {
    const auto bytes = sim::demo_disk_bytes();
    const auto r = D64Image::from_bytes(bytes, "demo");
    ASSERT_TRUE(r);
    const auto first = r.image->sector(18, 1).subspan(0, 32);
    EXPECT_EQ(first[2], sim::file_prg);
    // Byte $1E is the low byte of the entry's block count.
    EXPECT_GE(first[0x1E], 2);
}

}  // namespace
