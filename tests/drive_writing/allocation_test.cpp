// Where the DOS puts a file's blocks and the directory's sectors, and the
// BAM's two-track cache, as measured on the drive's firmware.
#include "drive/cbmdos/allocation.h"

#include <gtest/gtest.h>

#include "tests/drive_writing/writing.h"

namespace {

using sim::Block;
using sim::DosBam;
using namespace writing;

// The BAM of the drive's fresh format, with `used` blocks taken.
DosBam bam_with(const std::vector<Block>& used = {}) {
    static const sim::D64Image disk = formatted_disk();
    DosBam bam(disk.sector(18, 0));
    for (const Block b : used) bam.mark_used(b.track, b.sector);
    return bam;
}

std::vector<Block> whole_track(int t) {
    std::vector<Block> v;
    for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) v.push_back({t, s});
    return v;
}

std::vector<Block> tracks(int from, int to) {
    std::vector<Block> v;
    for (int t = from; t <= to; ++t)
        if (t != 18)
            for (const Block b : whole_track(t)) v.push_back(b);
    return v;
}

std::vector<Block> operator+(std::vector<Block> a, const std::vector<Block>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every block but `free` (the directory track as formatted).
std::vector<Block> all_but(const std::vector<Block>& free) {
    std::vector<Block> v;
    for (const Block b : tracks(1, 35))
        if (std::find(free.begin(), free.end(), b) == free.end()) v.push_back(b);
    return v;
}

TEST(FirstBlock, TakesTheFirstTrackInTheOrderWithRoomAndItsLowestFreeSector) {
    struct Case {
        const char* state;
        std::vector<Block> used;
        std::optional<Block> first;
    };
    const std::vector<Case> cases = {
        {"empty", {}, Block{17, 0}},
        {"17/0-5 and 10-12 used",
         {{17, 0}, {17, 1}, {17, 2}, {17, 3}, {17, 4}, {17, 5}, {17, 10}, {17, 11}, {17, 12}},
         Block{17, 6}},
        {"17 full", whole_track(17), Block{19, 0}},
        {"17 and 19 full", whole_track(17) + whole_track(19), Block{16, 0}},
        {"17, 19 and 16 full", whole_track(17) + whole_track(19) + whole_track(16), Block{20, 0}},
        {"tracks 1-17 full", tracks(1, 17), Block{19, 0}},
        {"tracks 19-35 full", tracks(19, 35), Block{17, 0}},
        {"only 35 free", tracks(1, 34), Block{35, 0}},
        {"free only on 3 and 30", all_but({{3, 7}, {30, 2}, {30, 9}}), Block{30, 2}},
        {"0 free", tracks(1, 35), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::first_file_block(bam_with(c.used)), c.first) << c.state;
}

// A file's chain as the allocator continues it, `n` blocks from `first`.
std::vector<Block> chain_from(DosBam bam, Block first, std::size_t n, int interleave = 10) {
    std::vector<Block> out{first};
    bam.allocate(first.track, first.sector);
    while (out.size() < n) {
        const auto next = sim::next_file_block(bam, out.back(), interleave);
        if (!next) break;
        bam.allocate(next->track, next->sector);
        out.push_back(*next);
    }
    return out;
}

std::vector<Block> on(int t, const std::vector<int>& sectors) {
    std::vector<Block> v;
    for (const int s : sectors) v.push_back({t, s});
    return v;
}

TEST(NextBlock, FollowsTheMeasuredOrders) {
    struct Case {
        const char* what;
        std::vector<Block> used;
        Block first;
        std::vector<Block> want;
    };
    const std::vector<Case> cases = {
        {"track 17 from empty, then 16",
         {},
         {17, 0},
         on(17, {0, 10, 20, 8, 18, 6, 16, 4, 14, 2, 12, 1, 11, 3, 13, 5, 15, 7, 17, 9, 19}) +
             on(16, {7, 17, 5, 15, 3, 13, 1, 11, 0, 10, 20, 8, 18, 6, 16, 4, 14, 2, 12, 9, 19})},
        {"a 19-sector track",
         {},
         {19, 0},
         on(19, {0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6, 16, 7, 17, 8, 18, 9})},
        {"an 18-sector track",
         {},
         {25, 0},
         on(25, {0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6, 16, 7, 17, 8, 9})},
        // Only 2/11 and 1/0, 1/10, 1/5 free below the directory: on to 19
        // with 0 as the sector before.
        {"crossing from track 1",
         tracks(1, 17),
         {2, 11},
         {{2, 11}, {1, 0}, {1, 10}, {1, 5}, {19, 10}, {19, 0}}},
        // Only 35/3 and 35/4 free above 19; 17 full: on to 16 with sector 0.
        {"crossing from track 35", tracks(17, 35), {19, 5}, {{19, 5}, {35, 3}, {35, 4}, {16, 10}}},
    };
    for (const Case& c : cases) {
        std::vector<Block> used = c.used;
        // The crossing cases: the listed blocks (and the tracks beyond the
        // crossing) are the only free ones.
        for (const Block b : c.want)
            used.erase(std::remove(used.begin(), used.end(), b), used.end());
        const auto got = chain_from(bam_with(used), c.first, c.want.size());
        EXPECT_EQ(blocks_text(got), blocks_text(c.want)) << c.what;
    }
}

TEST(NextBlock, GivesUpAfterThreeSideChangesWithoutRoom) {
    const DosBam full = bam_with(tracks(1, 35));
    EXPECT_EQ(sim::next_file_block(full, {17, 3}, 10), std::nullopt);
    EXPECT_EQ(sim::next_file_block(full, {30, 3}, 10), std::nullopt);
    // One free block anywhere is found from either side.
    const DosBam one = bam_with(all_but({{4, 9}}));
    EXPECT_EQ(sim::next_file_block(one, {33, 3}, 10), (Block{4, 9}));
    EXPECT_EQ(sim::next_file_block(one, {2, 3}, 10), (Block{4, 9}));
}

TEST(NextBlock, TheInterleaveInDriveRamSetsTheStep) {
    // Measured: M-W of 5 to $69 gives the chain 17/0, 5, 10, 15, 20, 3, 8, 13.
    DosHarness h(formatted_disk());
    h.command(std::string("M-W\x69\x00\x01\x05", 7));
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.command(std::string("M-R\x69\x00", 5));
    EXPECT_EQ(h.read(15).bytes, std::vector<std::uint8_t>({5, 0x0D}));  // the byte, then the CR
    EXPECT_EQ(write_file(h, "FIVE,P,W", file_bytes(8 * 254 - 10)), "00, OK,00,00\r");
    const auto disk = h.dos.disk_at(h.now);
    EXPECT_EQ(blocks_text(chain(disk, entry_named(disk, "FIVE").first)),
              blocks_text(on(17, {0, 5, 10, 15, 20, 3, 8, 13})));
    // A reset puts it back to 10.
    h.command("UJ");
    h.command(std::string("M-R\x69\x00", 5));
    EXPECT_EQ(h.read(15).bytes, std::vector<std::uint8_t>({10, 0x0D}));
}

TEST(DirectorySector, FollowsOnAtAnInterleaveOfThree) {
    DosBam bam = bam_with();
    std::vector<int> order{1};
    while (const auto next = sim::next_directory_sector(bam, order.back())) {
        bam.allocate(next->track, next->sector);
        order.push_back(next->sector);
    }
    EXPECT_EQ(order,
              (std::vector<int>{1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18}));
}

TEST(BamCache, CachedTracksReadZeroInTheBufferAndAProperWriteTakesTheLiveEntries) {
    DosBam bam = bam_with();
    const auto entry = [](const sim::Buffer& b, int t) {
        return std::vector<std::uint8_t>(b.begin() + 4 * t, b.begin() + 4 * t + 4);
    };
    const std::vector<std::uint8_t> zero{0, 0, 0, 0};
    EXPECT_TRUE(bam.allocate(17, 0));  // enters the cache: the DOS writes the BAM
    EXPECT_FALSE(bam.allocate(17, 10));
    EXPECT_EQ(entry(bam.buffer(), 17), zero);
    EXPECT_EQ(bam.free_on_track(17), 19);
    EXPECT_FALSE(bam.is_free(17, 10));
    EXPECT_TRUE(bam.allocate(16, 3));
    EXPECT_EQ(entry(bam.buffer(), 16), zero);
    EXPECT_EQ(entry(bam.live(), 16), (std::vector<std::uint8_t>{20, 0xF7, 0xFF, 0x1F}));
    // A proper write leaves the tracks cached, the buffer as it was.
    EXPECT_TRUE(bam.dirty());
    bam.written();
    EXPECT_FALSE(bam.dirty());
    EXPECT_TRUE(bam.in_cache(17));
    EXPECT_EQ(entry(bam.buffer(), 17), zero);
    EXPECT_FALSE(bam.allocate(17, 1));
    // A third track sends the one that came first back to the buffer.
    EXPECT_TRUE(bam.allocate(20, 0));
    EXPECT_FALSE(bam.in_cache(17));
    EXPECT_EQ(entry(bam.buffer(), 17), (std::vector<std::uint8_t>{18, 0xFC, 0xFB, 0x1F}));
    EXPECT_EQ(entry(bam.buffer(), 20), zero);
    EXPECT_EQ(entry(bam.live(), 20), (std::vector<std::uint8_t>{18, 0xFE, 0xFF, 0x07}));
    EXPECT_EQ(bam.blocks_free(), 664 - 5);
    // Releasing changes the buffer where the track is not cached.
    bam.release(17, 1);
    EXPECT_EQ(entry(bam.buffer(), 17), (std::vector<std::uint8_t>{19, 0xFE, 0xFB, 0x1F}));
    // Dropping the cache loses what it held: those tracks read full.
    bam.drop_cache();
    EXPECT_EQ(bam.free_on_track(16), 0);
    EXPECT_EQ(bam.blocks_free(), 664 - 5 - 20 - 18 + 1);
}

}  // namespace
