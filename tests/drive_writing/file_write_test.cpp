// Files written through the DOS as a host writes them: the blocks they get,
// their directory entries, the BAM on the disk, and what is left when a
// write breaks off or the disk fills, as measured on the drive's firmware.
#include <gtest/gtest.h>

#include "tests/drive_writing/writing.h"

namespace {

using namespace writing;
using Bytes = std::vector<std::uint8_t>;

// The 32 bytes a closed file's entry holds (bytes 0-1 as given).
Bytes closed_entry(std::uint8_t link0, std::uint8_t link1, std::uint8_t type, Block first,
                   const std::string& name, int blocks) {
    // Bytes not set here stay zero, among them 0x1C and 0x1D, where a replacement keeps its new
    // start until the CLOSE. A name longer than 16 characters is cut by the loop and a shorter one
    // is padded with 0xA0.
    Bytes e(32, 0);
    e[0] = link0, e[1] = link1, e[2] = type;
    e[3] = std::uint8_t(first.track), e[4] = std::uint8_t(first.sector);
    for (int i = 0; i < 16; ++i)
        e[std::size_t(5 + i)] = i < int(name.size()) ? std::uint8_t(name[std::size_t(i)]) : 0xA0;
    // The block count is stored low byte first: 200 blocks give C8 00.
    e[30] = std::uint8_t(blocks), e[31] = std::uint8_t(blocks >> 8);
    return e;
}

TEST(FileWrite, FourFilesOnAnEmptyDiskGetTheMeasuredBlocksEntriesAndBam) {
    const auto formatted = formatted_disk();
    DosHarness h(formatted);
    struct File {
        const char* open;
        const char* name;
        std::size_t size;
        std::uint8_t type;
        std::string blocks;
        std::vector<std::pair<int, Bytes>> bam;  // changed entries
        int free;
    };
    std::string f200;
    // The 200 blocks of the largest file in the order they are linked: six tracks of 19 sectors,
    // four of 18 and 14 blocks on track 29, so 114 + 72 + 14. Successive blocks lie ten sectors
    // apart until the track's upper sectors are reached.
    for (int t = 19; t <= 28; ++t)
        for (const int s : t <= 24 ? std::vector<int>{0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6,
                                                      16, 7, 17, 8, 18, 9}
                                   : std::vector<int>{0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6,
                                                      16, 7, 17, 8, 9})
            f200 += std::to_string(t) + "/" + std::to_string(s) + " ";
    f200 += "29/0 29/10 29/1 29/11 29/2 29/12 29/3 29/13 29/4 29/14 29/5 29/15 29/6 29/16 ";
    std::vector<std::pair<int, Bytes>> after200;
    for (int t = 19; t <= 28; ++t) after200.push_back({t, {0, 0, 0, 0}});
    // Sectors 7, 8, 9 and 17 remain free on track 29. That is bit 7 of the first bitmap byte, bits
    // 0 and 1 of the second and bit 1 of the third: 80 03 02 with a count of 4.
    after200.push_back({29, {0x04, 0x80, 0x03, 0x02}});
    // The files go onto one disk in this order, and the blocks of each depend on those taken
    // before it. F5 takes sectors 1, 2, 3, 11 and 12 after F1 took 0, which leaves F0 E7 1F and 15
    // free.
    const std::vector<File> files = {
        {"F1,S,W", "F1", 100, 0x81, "17/0 ", {{17, {0x14, 0xFE, 0xFF, 0x1F}}}, 663},
        {"F5,P,W",
         "F5",
         1200,
         0x82,
         "17/1 17/11 17/2 17/12 17/3 ",
         {{17, {0x0F, 0xF0, 0xE7, 0x1F}}},
         658},
        {"F30,P,W",
         "F30",
         7500,
         0x82,
         "17/4 17/14 17/5 17/15 17/6 17/16 17/7 17/17 17/8 17/18 17/9 17/19 17/10 17/20 17/13 "
         "16/1 16/11 16/0 16/10 16/20 16/8 16/18 16/6 16/16 16/4 16/14 16/2 16/12 16/3 16/13 ",
         {{17, {0, 0, 0, 0}}, {16, {0x06, 0xA0, 0x82, 0x0A}}},
         628},
        {"F200,P,W", "F200", 50700, 0x82, f200, after200, 428},
    };
    EXPECT_EQ(blocks_free(formatted), 664);
    // Holds the disk as the previous file left it, so that a track not listed for the current file
    // can be checked for having kept its entry.
    auto before = formatted;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        // The index varies the data from file to file, so a block that belongs to another file
        // would show in the comparison.
        const std::string data = file_bytes(f.size, unsigned(i));
        ASSERT_EQ(write_file(h, f.open, data), "00, OK,00,00\r") << f.name;
        const auto disk = h.dos.disk_at(h.now);
        const Entry e = entry_named(disk, f.name);
        EXPECT_EQ(blocks_text(chain(disk, e.first)), f.blocks) << f.name;
        EXPECT_EQ(chain_bytes(disk, e.first), data) << f.name;
        // Rounds up to whole blocks of 254 data bytes: 1200 bytes give (1200 + 253) / 254 = 5.
        const int blocks = int((f.size + 253) / 254);
        // One directory sector: its link 00 FF is in the first entry.
        EXPECT_EQ(e.bytes, closed_entry(i ? 0 : 0, i ? 0 : 0xFF, f.type, e.first, f.name, blocks))
            << f.name;
        // The last block: link 00 and the index of the last data byte.
        const Block last = chain(disk, e.first).back();
        // Data starts at byte 2 of a block, so n bytes end at index n + 1. F5 has 1200 - 4 * 254 =
        // 184 bytes in its last block, and the index is 185.
        EXPECT_EQ(disk.sector(last.track, last.sector)[1],
                  std::uint8_t((f.size - 254 * (blocks - 1)) + 1))
            << f.name;
        for (int t = 1; t <= 35; ++t) {
            Bytes want = bam_entry(before, t);
            for (const auto& [track, bytes] : f.bam)
                if (track == t) want = bytes;
            EXPECT_EQ(bam_entry(disk, t), want) << f.name << " track " << t;
        }
        EXPECT_EQ(blocks_free(disk), f.free) << f.name;
        before = disk;
    }
}

TEST(FileWrite, OpenAndCloseRunTheMeasuredJobs) {
    DosHarness h(formatted_disk());
    // Brings the BAM into memory before tracing starts, so that the log holds the jobs of the OPEN
    // itself.
    h.command("I");
    h.status();
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.open(2, "F1,S,W");
    // The BAM sector is written as track 17 enters the cache, and then the entry as an open file.
    // The data block itself waits for the CLOSE.
    EXPECT_EQ(trace_text(log), "R 18/1, W 18/0, W 18/1, ");
    log.clear();
    h.byte_time = host_byte_time;
    h.write(2, file_bytes(100));
    h.close(2);
    // The data goes out first, then the entry is marked closed, and the BAM comes last. Until the
    // final write the disk still shows track 17 as full.
    EXPECT_EQ(trace_text(log), "W 17/0, R 18/1, W 18/1, W 18/0, ");
}

TEST(FileWrite, AFileLeftOpenIsASplatAndTheBamShowsItsTrackFull) {
    const auto formatted = formatted_disk();
    DosHarness h(formatted);
    h.open(2, "OPEN,S,W");
    // 600 bytes are 254 + 254 + 92, so the last 92 are still in the buffer when the host stops.
    const std::string data = file_bytes(600);  // two full blocks and part of a third
    h.byte_time = host_byte_time;
    h.write(2, data);
    h.now += 5'000'000'000;  // the write breaks off: no CLOSE
    const auto disk = h.dos.disk_at(h.now);
    const Entry e = entry_named(disk, "OPEN");
    EXPECT_EQ(e.type, 0x01);
    EXPECT_EQ(e.blocks, 0);
    EXPECT_EQ(e.first, (Block{17, 0}));
    // No replacement is under way, so the bytes for a new chain's start are zero as well.
    EXPECT_EQ(Bytes(e.bytes.begin() + 0x15, e.bytes.begin() + 0x1E), Bytes(9, 0));
    // The two blocks whose successors had begun are on the disk, linked on.
    EXPECT_EQ(Bytes(disk.sector(17, 0).begin(), disk.sector(17, 0).begin() + 4),
              (Bytes{17, 10, std::uint8_t(data[0]), std::uint8_t(data[1])}));
    EXPECT_EQ(disk.sector(17, 10)[0], 17);
    EXPECT_EQ(disk.sector(17, 10)[1], 20);
    // 17/10 already links to 17/20, yet that block was not written: it still holds what the format
    // put there. The chain of a splat can therefore end in a block that is not the file's.
    EXPECT_EQ(sector_bytes(disk, 17, 20), sector_bytes(formatted, 17, 20));
    EXPECT_EQ(bam_entry(disk, 17), (Bytes{0, 0, 0, 0}));
    // Opened for reading, on the same drive or after a reset.
    h.open(3, "OPEN");
    EXPECT_EQ(h.status(), "60, WRITE FILE OPEN,00,00\r");
    DosHarness later(disk);
    later.open(3, "OPEN");
    EXPECT_EQ(later.status(), "60, WRITE FILE OPEN,00,00\r");
}

TEST(FileWrite, EmptyFileIsOneBlockWithACarriageReturn) {
    DosHarness h(formatted_disk());
    EXPECT_EQ(write_file(h, "EMPTY,S,W", ""), "00, OK,00,00\r");
    const auto disk = h.dos.disk_at(h.now);
    const Entry e = entry_named(disk, "EMPTY");
    EXPECT_EQ(e.blocks, 1);
    // A file without data still gets one byte, 0x0D at index 2, and the second link byte names
    // that index as the last one in use.
    EXPECT_EQ(Bytes(disk.sector(17, 0).begin(), disk.sector(17, 0).begin() + 3),
              (Bytes{0x00, 0x02, 0x0D}));
    EXPECT_EQ(blocks_free(disk), 663);
}

TEST(FileWrite, ALastBlockKeepsWhatTheBufferHeldBeyondTheData) {
    // The OPEN read the directory into the file's buffer: past the file's
    // last byte, the block holds that sector's bytes.
    DosHarness h(formatted_disk());
    h.open(2, "SHORT,S,W");
    // Taken after the OPEN, because the buffer then holds the directory sector with the new entry
    // already in it.
    const auto opened = h.dos.disk_at(h.now);
    h.write(2, "AB");
    h.close(2);
    const auto block = h.dos.disk_at(h.now).sector(17, 0);
    // Two bytes at index 2 and 3 make 3 the last index in use. From index 4 on the comparison
    // below expects the directory's bytes.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0, 3, 'A', 'B'}));
    const auto dir = opened.sector(18, 1);
    EXPECT_EQ(Bytes(block.begin() + 4, block.end()), Bytes(dir.begin() + 4, dir.end()));
}

TEST(FileWrite, AWholeNumberOfBlocksLeavesOneMoreAllocated) {
    DosHarness h(formatted_disk());
    // 762 bytes fill three blocks with nothing over. The next block is allocated when a buffer
    // fills, before it is known whether another byte will come.
    const std::string data = file_bytes(3 * 254);
    EXPECT_EQ(write_file(h, "THREE,P,W", data), "00, OK,00,00\r");
    auto disk = h.dos.disk_at(h.now);
    const Entry e = entry_named(disk, "THREE");
    EXPECT_EQ(e.blocks, 3);
    EXPECT_EQ(blocks_text(chain(disk, e.first)), "17/0 17/10 17/20 ");
    EXPECT_EQ(disk.sector(17, 20)[0], 0x00);
    // 0xFF is the last index of a full block: 254 data bytes at 2 to 255.
    EXPECT_EQ(disk.sector(17, 20)[1], 0xFF);
    EXPECT_EQ(chain_bytes(disk, e.first), data);
    // 17/8, the fourth, stays allocated; V frees it.
    EXPECT_EQ(blocks_free(disk), 660);
    // Sector 8 is bit 0 of the second bitmap byte, and a clear bit means allocated. 660 is 664
    // less the three blocks in use and this one.
    EXPECT_EQ(bam_entry(disk, 17)[2] & 0x01, 0);
    h.command("V");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    disk = h.dos.disk_at(h.now);
    EXPECT_EQ(blocks_free(disk), 661);
    EXPECT_EQ(bam_entry(disk, 17)[2] & 0x01, 1);
}

// The drive's fresh format with only `free` blocks left free.
sim::D64Image disk_with_free(const std::vector<Block>& free) {
    auto disk = formatted_disk();
    // What is stored through this reaches the image itself, so there is no writing back before the
    // return.
    const auto bam = disk.sector(18, 0);
    for (int t = 1; t <= 35; ++t) {
        // Track 18 keeps its formatted entry, since the directory needs its sectors and the free
        // count leaves the track out.
        if (t == 18) continue;
        std::uint32_t bits = 0;
        int count = 0;
        for (const Block b : free)
            if (b.track == t) bits |= 1u << b.sector, ++count;
        bam[std::size_t(4 * t)] = std::uint8_t(count);
        // The lowest sectors go into the first byte. For sectors 0 to 4 the bits are 0x1F, which
        // gives an entry of 05 1F 00 00.
        for (int i = 0; i < 3; ++i) bam[std::size_t(4 * t + 1 + i)] = std::uint8_t(bits >> (8 * i));
    }
    return disk;
}

const std::vector<Block> five_free = {{17, 0}, {17, 1}, {17, 2}, {17, 3}, {17, 4}};

TEST(FileWrite, DiskFullWarnsBelowThreeBlocksAndAFileThatFitsClosesNormally) {
    DosHarness h(disk_with_free(five_free));
    h.open(2, "FITS,P,W");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.byte_time = host_byte_time;
    // Two buffers full: the third block is allocated, two are left.
    h.write(2, file_bytes(2 * 254));
    EXPECT_EQ(h.status(), "72, DISK FULL,17,02\r");
    // The warning does not stop the file: with the first 508 bytes these 608 make 1116, which is
    // four full blocks and 100 bytes, and that uses the five free blocks exactly.
    h.write(2, file_bytes(2 * 254 + 100, 1));
    h.close(2);
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    const auto disk = h.dos.disk_at(h.now);
    EXPECT_EQ(entry_named(disk, "FITS").type, 0x82);
    EXPECT_EQ(entry_named(disk, "FITS").blocks, 5);
    EXPECT_EQ(blocks_free(disk), 0);
}

TEST(FileWrite, NoBlockForAFullBufferKillsTheChannelAndItsCloseWritesNothing) {
    const auto start = disk_with_free(five_free);
    DosHarness h(start);
    h.open(2, "BIG,P,W");
    h.byte_time = host_byte_time;
    // 1270 bytes fill five buffers exactly. Filling the fifth asks for another block at once, so
    // the error comes although the data itself would have fitted.
    h.write(2, file_bytes(5 * 254));  // the fifth buffer fills: no sixth block
    EXPECT_EQ(h.status(), "72, DISK FULL,00,00\r");
    EXPECT_FALSE(h.dos.can_listen());  // more bytes are not taken
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.close(2);
    EXPECT_TRUE(log.empty()) << trace_text(log);
    const auto disk = h.dos.disk_at(h.now);
    const Entry e = entry_named(disk, "BIG");
    // The type is without the 0x80 of a closed file and the count is zero: the entry stays as the
    // OPEN wrote it.
    EXPECT_EQ(e.type, 0x02);
    EXPECT_EQ(e.blocks, 0);
    // Four blocks written; the fifth, allocated last, never.
    EXPECT_EQ(disk.sector(17, 3)[0], 17);
    EXPECT_EQ(sector_bytes(disk, 17, 4), sector_bytes(start, 17, 4));
    EXPECT_EQ(bam_entry(disk, 17), (Bytes{0, 0, 0, 0}));
}

TEST(FileWrite, NoBlockFreeAtAllRefusesTheOpenAndWritesNothing) {
    DosHarness h(disk_with_free({}));
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.open(2, "NONE,S,W");
    // The search for a first block ran past the last track, so the status names track 36. The
    // check below on the log shows that neither an entry nor a BAM was written.
    EXPECT_EQ(h.status(), "67,ILLEGAL TRACK OR SECTOR,36,01\r");
    for (const auto& j : log) EXPECT_EQ(j.kind, 'R');
    EXPECT_FALSE(h.dos.can_listen());
}

TEST(FileWrite, ReplaceKeepsTheOldFileUntilCloseThenFreesItsChain) {
    DosHarness h(formatted_disk());
    write_file(h, "F5,P,W", file_bytes(1200));
    h.command("I");
    h.status();
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.open(2, "@0:F5,P,W");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    auto disk = h.dos.disk_at(h.now);
    Entry e = entry_named(disk, "F5");
    // 0x82 with bit 0x20 added marks a replacement in progress. The entry goes on pointing to the
    // old chain, so the old file is still there if the CLOSE does not come.
    EXPECT_EQ(e.type, 0xA2);
    EXPECT_EQ(e.first, (Block{17, 0}));  // the old chain's start, still
    EXPECT_EQ(e.bytes[0x1C], 17);
    EXPECT_EQ(e.bytes[0x1D], 1);  // the new chain's start: the old blocks are in use
    log.clear();
    // 300 bytes need two blocks, 254 + 46, fewer than the five of the old file, so the free count
    // has to rise after the CLOSE.
    const std::string data = file_bytes(300, 5);
    h.byte_time = host_byte_time;
    h.write(2, data);
    h.close(2);
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    // The second block went at the first byte after the first filled.
    EXPECT_EQ(trace_text(log),
              "W 17/1, W 17/11, R 18/1, W 18/0, R 17/0, R 17/10, R 17/20, R 17/8, R 17/18, "
              "W 18/0, W 18/1, ");
    disk = h.dos.disk_at(h.now);
    e = entry_named(disk, "F5");
    // The entry now starts at 17/1, its bytes 0x1C and 0x1D are zero again and the bit 0x20 is
    // gone.
    EXPECT_EQ(e.bytes, closed_entry(0, 0xFF, 0x82, {17, 1}, "F5", 2));
    EXPECT_EQ(chain_bytes(disk, e.first), data);
    EXPECT_EQ(blocks_free(disk), 662);
}

TEST(FileWrite, AnExistingNameIsRefusedAndASplatOfItMakesWay) {
    DosHarness h(formatted_disk());
    write_file(h, "HAVE,S,W", "1");
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.open(2, "HAVE,S,W");
    EXPECT_EQ(h.status(), "63, FILE EXISTS,00,00\r");
    for (const auto& j : log) EXPECT_EQ(j.kind, 'R');
    // The writes from here on are expected, and the log has served its purpose.
    h.dos.trace_jobs(nullptr);
    // "@" with no file of the name is a new file.
    EXPECT_EQ(write_file(h, "@0:NEW,S,W", "2"), "00, OK,00,00\r");
    // A splat: opened, then dropped by "I" without a CLOSE.
    h.open(3, "LEFT,S,W");
    h.command("I");
    h.status();
    auto disk = h.dos.disk_at(h.now);
    // Noted before the name is written again, because after that two slots carry the name LEFT.
    const Block splat_first = entry_named(disk, "LEFT").first;
    EXPECT_EQ(write_file(h, "LEFT,S,W", "3"), "00, OK,00,00\r");
    disk = h.dos.disk_at(h.now);
    const auto dir = directory(disk);
    // Slots 0 and 1 belong to HAVE and NEW. The new file goes into slot 3 and not into the one
    // emptied for it in the same OPEN.
    EXPECT_EQ(dir[2].type, 0x00);  // the splat's slot: emptied, its bytes kept
    EXPECT_EQ(dir[2].name, "LEFT");
    EXPECT_EQ(dir[3].type, 0x81);
    EXPECT_EQ(dir[3].name, "LEFT");
    // The splat's block stays allocated.
    EXPECT_FALSE(bam_entry(disk, splat_first.track)[1 + splat_first.sector / 8] &
                 (1 << (splat_first.sector % 8)));
}

TEST(FileWrite, TypesNamesAndChannels) {
    struct Case {
        int sa;
        const char* open;
        const char* status;
        std::uint8_t type;  // 0: no entry
        const char* name;
    };
    // The letter after the name sets the low bits of the type, and 0x80 is added by the CLOSE. A
    // name of 20 characters is cut to 16, while wildcards, an empty name and drive 1 are refused
    // before an entry is made.
    const std::vector<Case> cases = {
        {2, "S,S,W", "00, OK,00,00\r", 0x81, "S"},
        {2, "P,P,W", "00, OK,00,00\r", 0x82, "P"},
        {2, "U,U,W", "00, OK,00,00\r", 0x83, "U"},
        {2, "0:PLAIN,W", "00, OK,00,00\r", 0x81, "PLAIN"},  // a new file is SEQ
        {1, "SAVED", "00, OK,00,00\r", 0x82, "SAVED"},      // secondary 1 saves a program
        {2, "ABCDEFGHIJKLMNOPQRST,S,W", "00, OK,00,00\r", 0x81, "ABCDEFGHIJKLMNOP"},
        {2, "A*,S,W", "33,SYNTAX ERROR,00,00\r", 0, ""},
        {2, "A?,S,W", "33,SYNTAX ERROR,00,00\r", 0, ""},
        {2, ",S,W", "34,SYNTAX ERROR,00,00\r", 0, ""},
        {2, "1:X,S,W", "74,DRIVE NOT READY,00,00\r", 0, ""},
    };
    for (const Case& c : cases) {
        DosHarness h(formatted_disk());
        h.open(c.sa, c.open);
        EXPECT_EQ(h.status(), c.status) << c.open;
        h.close(c.sa);
        const auto dir = directory(h.dos.disk_at(h.now));
        // The disk starts empty, so an accepted file is in the first slot and a refused one leaves
        // its type at zero.
        EXPECT_EQ(dir[0].type, c.type) << c.open;
        if (c.type) {
            EXPECT_EQ(dir[0].name, c.name) << c.open;
        }
    }
}

TEST(FileWrite, ThreeFilesAtOnceShareTrack17AndAFourthFindsNoChannel) {
    // The fourth file is refused with and without a direct channel open, so the channel is not
    // what uses up the room.
    for (const bool with_direct : {false, true}) {
        DosHarness h(formatted_disk());
        h.open(2, "A,S,W");
        h.open(3, "B,S,W");
        h.open(4, "C,S,W");
        EXPECT_EQ(h.status(), "00, OK,00,00\r");
        if (with_direct) {
            h.open(5, "#");
            EXPECT_EQ(h.status(), "00, OK,00,00\r");
        }
        h.open(6, "D,S,W");
        EXPECT_EQ(h.status(), "70,NO CHANNEL,00,00\r") << with_direct;
        h.byte_time = host_byte_time;
        // The files take turns, a block's worth of data at a time, so their allocations on track
        // 17 are interleaved. Each ends with two full blocks.
        for (int round = 0; round < 2; ++round)
            for (const int sa : {2, 3, 4}) h.write(sa, file_bytes(254, unsigned(sa)));
        std::vector<sim::JobRecord> log;
        h.dos.trace_jobs(&log);
        h.close(2);
        // The first CLOSE writes the BAM with the blocks of the three files in it, and its jobs
        // are dropped so that the log holds the second CLOSE alone.
        log.clear();
        h.close(3);
        // The BAM is clean after the first CLOSE: the second writes none.
        for (const auto& j : log) EXPECT_FALSE(j.track == 18 && j.sector == 0) << trace_text(log);
        h.close(4);
        const auto disk = h.dos.disk_at(h.now);
        // The three first blocks are neighbours, 0, 1 and 2, because the files were opened one
        // after another. Each second block lies ten sectors on from its first.
        EXPECT_EQ(blocks_text(chain(disk, entry_named(disk, "A").first)), "17/0 17/10 ");
        EXPECT_EQ(blocks_text(chain(disk, entry_named(disk, "B").first)), "17/1 17/11 ");
        EXPECT_EQ(blocks_text(chain(disk, entry_named(disk, "C").first)), "17/2 17/12 ");
        EXPECT_EQ(directory(disk)[3].type, 0) << "no entry for D";
    }
}

TEST(FileWrite, InitialiseDropsAWriteFileAndClosingChannel15ClosesIt) {
    {
        DosHarness h(formatted_disk());
        h.open(2, "GONE,S,W");
        h.write(2, "DATA");
        h.command("I");
        std::vector<sim::JobRecord> log;
        h.dos.trace_jobs(&log);
        // The channel no longer has a file after the initialise, so this runs no job and the entry
        // stays a splat.
        h.close(2);
        EXPECT_TRUE(log.empty()) << trace_text(log);
        EXPECT_EQ(entry_named(h.dos.disk_at(h.now), "GONE").type, 0x01);
    }
    {
        DosHarness h(formatted_disk());
        h.open(15, "");
        h.open(2, "KEPT,S,W");
        h.write(2, "DATA");
        std::vector<sim::JobRecord> log;
        h.dos.trace_jobs(&log);
        EXPECT_GT(h.close(15), 1'000'000'000u);  // the file's CLOSE holds the bus
        // These are the jobs that a CLOSE of the file's own channel runs, in the same order.
        EXPECT_EQ(trace_text(log), "W 17/0, R 18/1, W 18/1, W 18/0, ");
        const auto disk = h.dos.disk_at(h.now);
        EXPECT_EQ(entry_named(disk, "KEPT").type, 0x81);
        EXPECT_EQ(chain_bytes(disk, {17, 0}), "DATA");
    }
}

TEST(FileWrite, TheDirectoryGrowsSectorBySectorAndThe145thFileFindsNoRoom) {
    DosHarness h(formatted_disk());
    // A sector has room for eight entries of 32 bytes, so nine files need a second one.
    for (int i = 0; i < 9; ++i) write_file(h, "FILE" + std::to_string(i) + ",S,W", "X");
    auto disk = h.dos.disk_at(h.now);
    // The ninth entry opened 18/4: 18/1 links to it, it holds 00 FF, the
    // entry, then zeros.
    EXPECT_EQ(disk.sector(18, 1)[0], 18);
    EXPECT_EQ(disk.sector(18, 1)[1], 4);
    const auto s4 = disk.sector(18, 4);
    EXPECT_EQ(s4[0], 0x00);
    EXPECT_EQ(s4[1], 0xFF);
    EXPECT_EQ(s4[2], 0x81);
    // The other seven slots of the new sector: 7 * 32 = 224 bytes.
    EXPECT_EQ(Bytes(s4.begin() + 32, s4.end()), Bytes(224, 0));
    // 18 directory sectors with eight entries each hold 144 files, so this fills the directory to
    // its last slot.
    for (int i = 9; i < 144; ++i) write_file(h, "FILE" + std::to_string(i) + ",S,W", "X");
    disk = h.dos.disk_at(h.now);
    std::vector<int> order;
    // Follows the links until a track of 0. The track is read before the sector because both come
    // from the sector just visited, and the limit of 19 stops the walk if the links ran in a
    // circle.
    for (int t = 18, s = 1; t;
         order.push_back(s), t = disk.sector(18, s)[0], s = disk.sector(18, s)[1])
        ASSERT_LT(order.size(), 19u);
    EXPECT_EQ(order,
              (std::vector<int>{1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18}));
    // With one block for each file, the tracks nearest to 18, 14 to 17 and 19 to 21, take 4 * 21 +
    // 3 * 19 = 141 files. The remaining three are on track 22, which leaves 19 - 3 = 16.
    EXPECT_EQ(bam_entry(disk, 22)[0], 16);
    h.open(2, "FILE144,S,W");
    EXPECT_EQ(h.status(), "72, DISK FULL,00,00\r");
    disk = h.dos.disk_at(h.now);
    // The BAM was written with the first block's track in the cache.
    EXPECT_EQ(bam_entry(disk, 22), (Bytes{0, 0, 0, 0}));
    for (const Entry& e : directory(disk)) EXPECT_NE(e.name, "FILE144");
}

}  // namespace
