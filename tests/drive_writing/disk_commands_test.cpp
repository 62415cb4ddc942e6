// The commands that change the disk: scratch, rename, validate, format, the
// block commands, and every write on a disk whose tab is covered, as
// measured on the drive's firmware.
#include <gtest/gtest.h>

#include "tests/drive_writing/writing.h"

namespace {

using namespace writing;
using Bytes = std::vector<std::uint8_t>;

// The comparisons add up as 0 or 1, so a log with no write to that sector gives 0. Reads and
// format jobs, kinds 'R' and 'F', are passed over.
int writes_of(const std::vector<sim::JobRecord>& log, int track, int sector) {
    int n = 0;
    for (const auto& j : log) n += j.kind == 'W' && j.track == track && j.sector == sector;
    return n;
}

// The status is read after the command has run, so a test that traces jobs across this call has
// whatever both of them did in its log.
std::string command_status(DosHarness& h, const std::string& command) {
    h.command(command);
    return h.status();
}

// The status a command leaves and the disk jobs it ran.
std::pair<std::string, std::string> traced(DosHarness& h, const std::string& command) {
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.command(command);
    // The DOS was given a pointer to the local log, so tracing ends here, before the log goes out
    // of scope. The status is read afterwards, which keeps that read out of the returned trace.
    h.dos.trace_jobs(nullptr);
    return {h.status(), trace_text(log)};
}

TEST(Scratch, PatternsAndListsCountTheFilesScratched) {
    struct Case {
        const char* command;
        const char* status;
        std::vector<std::string> gone;
        int free;
    };
    // With nothing scratched 428 blocks are free, and a scratch gives back the blocks of the files
    // it takes. F1 holds 1 block and F30 holds 30, so F1,F30,XX ends at 428 + 1 + 30 = 459; XX
    // matches no file and is not counted in the status.
    const std::vector<Case> cases = {
        {"S:F1", "01, FILES SCRATCHED,01,00\r", {"F1"}, 429},
        {"S:F*", "01, FILES SCRATCHED,04,00\r", {"F1", "F5", "F30", "F200"}, 664},
        {"S0:F?", "01, FILES SCRATCHED,02,00\r", {"F1", "F5"}, 434},
        {"S:F1,F30,XX", "01, FILES SCRATCHED,02,00\r", {"F1", "F30"}, 459},
        {"S:NOPE", "01, FILES SCRATCHED,00,00\r", {}, 428},
    };
    for (const Case& c : cases) {
        // A fresh drive for each case keeps the scratches of one pattern out of the free count of
        // the next.
        DosHarness h(four_files());
        EXPECT_EQ(command_status(h, c.command), c.status) << c.command;
        const auto disk = h.dos.disk_at(h.now);
        for (const Entry& e : directory(disk)) {
            if (e.name.empty() || e.name[0] != 'F') continue;  // the empty slots
            const bool gone = std::find(c.gone.begin(), c.gone.end(), e.name) != c.gone.end();
            // A scratched file keeps its name in the slot, so the zero type byte is what shows it
            // is gone. The files a pattern does not match must still have a type.
            EXPECT_EQ(e.type == 0, gone) << c.command << " " << e.name;
        }
        EXPECT_EQ(blocks_free(disk), c.free) << c.command;
    }
}

TEST(Scratch, KeepsTheEntrysBytesAndReadsTheChainBetweenTwoBamWrites) {
    DosHarness h(four_files());
    const Entry before = entry_named(four_files(), "F5");
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.command("S:F5");
    // The entry goes back to 18/1 before the chain is followed, so the file is already gone from
    // the directory while its blocks are being freed. The five reads on track 17 are F5's five
    // blocks, with a write of the BAM sector on either side.
    EXPECT_EQ(trace_text(log),
              "R 18/0, R 18/1, W 18/1, W 18/0, R 17/1, R 17/11, R 17/2, R 17/12, R 17/3, W 18/0, "
              "R 18/1, ");
    // Taken by its place, the second slot, since the entry no longer counts as a file. Apart from
    // the type in byte 2 it has to match the entry read before the scratch.
    const Entry after = directory(h.dos.disk_at(h.now))[1];
    Bytes want = before.bytes;
    want[2] = 0;
    EXPECT_EQ(after.bytes, want);
}

// Bit 0x40 of the type byte is the lock: 0x81 | 0x40 = 0xC1. A locked file is passed over without
// an error, so the status still says 01 but counts 00 files.
TEST(Scratch, SkipsLockedFilesAndLeavesASplatsBlocksAllocated) {
    auto disk = four_files();
    disk.sector(18, 1)[2] = 0xC1;  // F1 locked
    DosHarness h(disk);
    EXPECT_EQ(command_status(h, "S:F1"), "01, FILES SCRATCHED,00,00\r");
    EXPECT_EQ(directory(h.dos.disk_at(h.now))[0].type, 0xC1);
    // A splat: scratched, its block still allocated.
    h.open(2, "OPEN,S,W");
    h.write(2, "X");
    // Initialising drops the open file without a CLOSE, which leaves the splat. The free count is
    // taken after it, when the BAM on the disk already reflects the OPEN, so the scratch has to
    // leave that number as it is.
    h.command("I");
    h.status();
    const int free = blocks_free(h.dos.disk_at(h.now));
    EXPECT_EQ(command_status(h, "S:OPEN"), "01, FILES SCRATCHED,01,00\r");
    const auto now = h.dos.disk_at(h.now);
    EXPECT_EQ(directory(now)[4].type, 0);
    EXPECT_EQ(blocks_free(now), free);
}

TEST(Rename, RewritesTheOneSectorAndRefusesTakenOrMissingNames) {
    struct Case {
        const char* command;
        const char* status;
        const char* name_after;  // of the second entry
    };
    // The drive number may stand on either name. A new name of 18 characters is cut to the 16 an
    // entry has room for, and a refused command leaves the old name F5 in the slot.
    const std::vector<Case> cases = {
        {"R:NEW=F5", "00, OK,00,00\r", "NEW"},
        {"R0:NEW=0:F5", "00, OK,00,00\r", "NEW"},
        {"R:ABCDEFGHIJKLMNOPQR=F5", "00, OK,00,00\r", "ABCDEFGHIJKLMNOP"},
        {"R:F1=F5", "63, FILE EXISTS,00,00\r", "F5"},
        {"R:X=NOPE", "62, FILE NOT FOUND,00,00\r", "F5"},
        {"R:X*=F5", "33,SYNTAX ERROR,00,00\r", "F5"},
        {"R:X", "34,SYNTAX ERROR,00,00\r", "F5"},
    };
    auto disk = four_files();
    disk.sector(18, 1)[32 + 2] = 0xC2;  // F5 locked: it is renamed all the same
    for (const Case& c : cases) {
        DosHarness h(disk);
        std::vector<sim::JobRecord> log;
        h.dos.trace_jobs(&log);
        EXPECT_EQ(command_status(h, c.command), c.status) << c.command;
        EXPECT_EQ(directory(h.dos.disk_at(h.now))[1].name, c.name_after) << c.command;
        const bool renamed = std::string(c.status).rfind("00,", 0) == 0;
        EXPECT_EQ(writes_of(log, 18, 1), renamed ? 1 : 0) << c.command;
        // Taking the one write of a successful rename off the log must leave nothing but reads.
        // Together with the count above this rules out a write to another sector, the BAM's
        // included.
        EXPECT_EQ(log.size() - std::size_t(renamed),
                  std::size_t(
                      std::count_if(log.begin(), log.end(), [](auto& j) { return j.kind == 'R'; })))
            << c.command << ": " << trace_text(log);
    }
}

TEST(Validate, RebuildsTheBamFromTheClosedFilesAndDropsSplats) {
    DosHarness h(formatted_disk());
    write_file(h, "F1,S,W", file_bytes(100));
    write_file(h, "F30,P,W", file_bytes(7500));
    // 508 bytes fill two blocks exactly, and a third is allocated when the second fills. No chain
    // reaches that third block, so the validate has to free it.
    write_file(h, "WHOLE,P,W", file_bytes(2 * 254));  // leaves a block allocated
    h.open(2, "SPLAT,S,W");
    h.byte_time = host_byte_time;
    h.write(2, file_bytes(600));
    h.command("I");  // dropped: its blocks allocated, its track zero in the BAM
    h.status();
    const auto broken = h.dos.disk_at(h.now);
    // Noted before the validate, so that the track whose BAM entry the dropped file left at zero
    // can be looked at again afterwards.
    const Block splat = entry_named(broken, "SPLAT").first;
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    EXPECT_EQ(command_status(h, "V"), "00, OK,00,00\r");
    const auto disk = h.dos.disk_at(h.now);
    EXPECT_EQ(writes_of(log, 18, 0), 1);
    EXPECT_EQ(writes_of(log, 18, 1), 1);  // the splat's entry went at once
    EXPECT_EQ(directory(disk)[3].type, 0);
    // The BAM: a fresh format's with exactly the closed files' blocks used.
    sim::DosBam want(formatted_disk().sector(18, 0));
    // The expected BAM is built from the chains themselves and not from the one the drive had. The
    // spare block of WHOLE and the blocks of the splat are in no closed file's chain and so must
    // come out free.
    for (const char* name : {"F1", "F30", "WHOLE"})
        for (const Block b : chain(disk, entry_named(disk, name).first))
            want.mark_used(b.track, b.sector);
    const sim::Buffer live = want.live();
    EXPECT_EQ(sector_bytes(disk, 18, 0), Bytes(live.begin(), live.end()));
    // Byte 0 of a track's entry is its count of free blocks, which was zero while the dropped
    // file's track was held in the cache.
    EXPECT_TRUE(bam_entry(disk, splat.track)[0] > 0);
    // Every block read: the directory sector, and each closed file's chain.
    int reads = 0;
    for (const auto& j : log) reads += j.kind == 'R' && j.track != 18;
    // F1 has 1 block, F30 has 30 (7500 bytes at 254 each) and WHOLE has 2. A higher count would
    // mean that the splat's chain was read as well.
    EXPECT_EQ(reads, 1 + 30 + 2);
}

TEST(Validate, StopsAtABlockUsedTwice) {
    auto disk = four_files();
    // F1's only block links on into F5's first.
    disk.sector(17, 0)[0] = 17, disk.sector(17, 0)[1] = 1;
    DosHarness h(disk);
    // Following F1 from 17/0 now takes in 17/1, so 17/1 is already in use when F5's own entry
    // leads to it, and the status names that block. The BAM sector on the disk must stay as it
    // was, since the rebuilding did not finish.
    EXPECT_EQ(command_status(h, "V"), "71,DIR ERROR,17,01\r");
    EXPECT_EQ(sector_bytes(h.dos.disk_at(h.now), 18, 0), sector_bytes(disk, 18, 0));
}

// The contents of a sector straight after a full format: 0x01 throughout but for the first byte,
// which differs between track 1 and the other tracks.
Bytes fill(std::uint8_t first) {
    Bytes b(256, 0x01);
    b[0] = first;
    return b;
}

TEST(Format, AFullFormatWritesEveryTrackAndTheMeasuredBam) {
    // The sector starts with the link to 18/1 and the format letter 'A'. Four bytes for each track
    // follow: the number of free sectors, then a bitmap with sector 0 in the lowest bit. Track 1
    // has 0x15 = 21 sectors, so 21 bits are set.
    Bytes bam = {0x12, 0x01, 0x41, 0x00};
    for (int t = 1; t <= 17; ++t) bam.insert(bam.end(), {0x15, 0xFF, 0xFF, 0x1F});
    // Track 18 has 19 sectors, but 18/0 and 18/1 are in use from the start: the count is 17 and
    // 0xFC has the two lowest bits clear.
    bam.insert(bam.end(), {0x11, 0xFC, 0xFF, 0x07});
    for (int t = 19; t <= 24; ++t) bam.insert(bam.end(), {0x13, 0xFF, 0xFF, 0x07});
    for (int t = 25; t <= 30; ++t) bam.insert(bam.end(), {0x12, 0xFF, 0xFF, 0x03});
    for (int t = 31; t <= 35; ++t) bam.insert(bam.end(), {0x11, 0xFF, 0xFF, 0x01});
    bam.insert(bam.end(), {0x54, 0x45, 0x53, 0x54});
    bam.insert(bam.end(), 12, 0xA0);
    // The ID given in the command, 'A' 'B', lands here after the 16 bytes of the padded name and
    // two more 0xA0.
    bam.insert(bam.end(), {0xA0, 0xA0, 0x41, 0x42, 0xA0, 0x32, 0x41, 0xA0, 0xA0, 0xA0, 0xA0});
    bam.resize(256, 0x00);
    Bytes dir(256, 0);
    dir[1] = 0xFF;

    sim::D64Image zeroed;
    sim::D64Image random;
    for (int t = 1; t <= 35; ++t)
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s)
            for (int i = 0; i < 256; ++i)
                random.sector(t, s)[std::size_t(i)] = std::uint8_t(t * 31 + s * 7 + i * 13);
    // The same result is expected from an empty image, a patterned one and one with files, so
    // nothing of the old contents may show through.
    for (const sim::D64Image& start : {zeroed, random, four_files()}) {
        DosHarness h(start);
        // After the format job itself the sequence is the same as for a format without an ID,
        // which the test further down expects on its own.
        EXPECT_EQ(traced(h, "N:TEST,AB"),
                  std::make_pair(std::string("00, OK,00,00\r"),
                                 std::string("F 0/0, R 18/0, W 18/0, W 18/0, W 18/1, R 18/0, ")));
        const auto disk = h.dos.disk_at(h.now);
        EXPECT_EQ(sector_bytes(disk, 18, 0), bam);
        EXPECT_EQ(sector_bytes(disk, 18, 1), dir);
        for (int t = 1; t <= 35; ++t)
            for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
                if (t == 18 && s < 2) continue;
                ASSERT_EQ(sector_bytes(disk, t, s), fill(t == 1 ? 0x00 : 0x4B)) << t << "/" << s;
            }
        // Track 18 is left out of the total: 17 * 21 + 6 * 19 + 6 * 18 + 5 * 17 = 664.
        EXPECT_EQ(blocks_free(disk), 664);
    }
}

TEST(Format, LeavesTracksBeyond35AndMarksEverySectorGood) {
    // The image has 40 tracks, five more than the drive formats. One byte on track 36 and an error
    // mark on 5/5 show which parts of the image a full format touches.
    sim::D64Image disk(40);
    disk.sector(36, 0)[0] = 0x77;
    disk.set_error_byte(5, 5, 0x05);
    DosHarness h(disk);
    EXPECT_EQ(command_status(h, "N:X,YZ"), "00, OK,00,00\r");
    const auto after = h.dos.disk_at(h.now);
    EXPECT_EQ(after.sector(36, 0)[0], 0x77);
    EXPECT_EQ(after.error_byte(5, 5), sim::sector_ok);
}

TEST(Format, WithoutAnIdWritesOnlyTheBamAndTheFirstDirectorySector) {
    const auto& start = four_files();
    DosHarness h(start);
    EXPECT_EQ(traced(h, "N:OTHER"),
              std::make_pair(std::string("00, OK,00,00\r"),
                             std::string("R 18/0, W 18/0, W 18/0, W 18/1, R 18/0, ")));
    const auto disk = h.dos.disk_at(h.now);
    // A fresh format's BAM but for the name, the old ID kept.
    DosHarness fresh(sim::D64Image{});
    // The comparison disk gets the ID AB because the whole sector is compared, so the ID kept from
    // the old disk has to agree with it too.
    fresh.command("N:OTHER,AB");
    EXPECT_EQ(sector_bytes(disk, 18, 0), sector_bytes(fresh.dos.disk_at(fresh.now), 18, 0));
    Bytes dir(256, 0);
    dir[1] = 0xFF;
    EXPECT_EQ(sector_bytes(disk, 18, 1), dir);
    // 17/0 and 29/16 are blocks of F1 and F200, and 18/4 is a directory sector past the first.
    // They keep their bytes although the new BAM shows the files' blocks as free.
    for (const Block b : {Block{17, 0}, Block{29, 16}, Block{18, 4}})
        EXPECT_EQ(sector_bytes(disk, b.track, b.sector), sector_bytes(start, b.track, b.sector));
}

TEST(BlockCommands, BytesGoToTheBufferPointerAndU2WritesAllOfIt) {
    DosHarness h(formatted_disk());
    h.open(5, "#");
    h.write(5, "ABCDEFGHIJ");  // at 1-10
    h.command("B-P 5 250");
    h.write(5, "0123456789");  // 250-255, then 0-3
    h.command("B-P 5 200");    // U2 ignores the pointer
    h.command("U2 5 0 1 0");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    Bytes want(256, 0);
    for (int i = 0; i < 10; ++i) want[std::size_t(1 + i)] = std::uint8_t('A' + i);
    // This runs after the letters because it overwrites some of them: '6' lands at 250 + 6 = 256,
    // which wraps to 0, and '7' to '9' replace A, B and C at 1 to 3.
    for (int i = 0; i < 10; ++i) want[std::size_t((250 + i) & 0xFF)] = std::uint8_t('0' + i);
    const auto disk = h.dos.disk_at(h.now);
    EXPECT_EQ(sector_bytes(disk, 1, 0), want);
    EXPECT_EQ(blocks_free(disk), 664);  // the BAM untouched
}

TEST(BlockCommands, BlockWritePutsTheByteCountIntoByteZero) {
    struct Case {
        const char* bytes;
        const char* pointer;  // a B-P first, or none
        std::uint8_t byte0;
    };
    // Byte 0 gets the pointer less one, but 1 where that would be less. After ABC the pointer
    // stands at 4, which gives 3; B-P 100 gives 99; an untouched pointer at 1 and a pointer set to
    // 0 both give 1.
    const std::vector<Case> cases = {
        {"ABC", nullptr, 3}, {"", nullptr, 1}, {"", "B-P 5 0", 1}, {"", "B-P 5 100", 99}};
    for (const Case& c : cases) {
        DosHarness h(formatted_disk());
        h.open(5, "#");
        if (*c.bytes) h.write(5, c.bytes);
        if (c.pointer) h.command(c.pointer);
        h.command("B-W 5 0 2 3");
        EXPECT_EQ(h.status(), "00, OK,00,00\r");
        EXPECT_EQ(h.dos.disk_at(h.now).sector(2, 3)[0], c.byte0) << c.bytes << c.pointer;
    }
}

TEST(BlockCommands, AllocateAndFreeAnswerAsMeasured) {
    struct Case {
        std::vector<std::string> before;
        const char* command;
        const char* status;
    };
    // When the block is taken, error 65 names the next free one: 1/6 after 1/5, and 18/2 because
    // 18/0 and 18/1 are in use. Track 1 has sectors 0 to 20, so 21 is refused, while freeing a
    // block that is already free is no error.
    const std::vector<Case> cases = {
        {{}, "B-A 0 1 5", "00, OK,00,00\r"},
        {{"B-A 0 1 5"}, "B-A 0 1 5", "65,NO BLOCK,01,06\r"},
        {{}, "B-A 0 18 0", "65,NO BLOCK,18,02\r"},
        {{}, "B-A 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r"},
        {{}, "B-A 0 40 0", "66,ILLEGAL TRACK OR SECTOR,40,00\r"},
        {{}, "B-A 0 1 21", "66,ILLEGAL TRACK OR SECTOR,01,21\r"},
        {{}, "B-F 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r"},
        {{}, "B-F 0 1 5", "00, OK,00,00\r"},
    };
    for (const Case& c : cases) {
        DosHarness h(formatted_disk());
        for (const std::string& b : c.before) h.command(b);
        EXPECT_EQ(command_status(h, c.command), c.status) << c.command;
    }
}

TEST(BlockCommands, TheBamIsWrittenWhenATrackEntersTheCacheAndFlushedOnlyByACloseThatShouldFlush) {
    // B-A on a track not cached: the BAM written at once, that track zero.
    DosHarness h(formatted_disk());
    std::vector<sim::JobRecord> log;
    h.dos.trace_jobs(&log);
    h.command("I");
    // Initialising reads the disk, and those jobs must not count towards the B-A that follows.
    log.clear();
    const sim::Nanos first = h.command("B-A 0 17 5");
    EXPECT_EQ(trace_text(log), "W 18/0, ");
    EXPECT_EQ(bam_entry(h.dos.disk_at(h.now), 17), (Bytes{0, 0, 0, 0}));
    log.clear();
    // Track 17 is in the cache by now, so the second allocation needs no disk job and takes less
    // time than the first.
    const sim::Nanos again = h.command("B-A 0 17 6");
    EXPECT_TRUE(log.empty());
    EXPECT_LT(again, first);
    h.command("B-F 0 17 5");
    // "I" reads the BAM the disk has: track 17 shows full.
    h.command("I");
    h.status();
    EXPECT_EQ(bam_entry(h.dos.disk_at(h.now), 17), (Bytes{0, 0, 0, 0}));
    // The address goes low byte first: $0700 + 4 * 17 = $0744, then a length of 4. The answer ends
    // with a carriage return, hence five bytes.
    h.command("M-R\x44\x07\x04");  // track 17's entry in the BAM buffer at $0700
    EXPECT_EQ(h.read(15).bytes, (Bytes{0, 0, 0, 0, 0x0D}));

    struct Case {
        const char* what;
        bool open_direct, close_direct, close_15;
        bool flushed;
    };
    const std::vector<Case> cases = {
        {"CLOSE of the # channel", true, true, false, true},
        {"CLOSE 15 closing the # channel", true, false, true, true},
        {"CLOSE 15 with no file open", false, false, true, false},
    };
    for (const Case& c : cases) {
        DosHarness g(formatted_disk());
        g.open(15, "");
        if (c.open_direct) g.open(5, "#");
        g.command("B-A 0 17 5");
        g.command("B-A 0 17 6");
        if (c.close_direct) g.close(5);
        if (c.close_15) g.close(15);
        // With the cache flushed, sectors 5 and 6 are taken from the 21: the count is 19, and 0xFF
        // without 0x20 and 0x40 is 0x9F. Without a flush the zeros from the moment the track
        // entered the cache remain.
        const Bytes want = c.flushed ? Bytes{19, 0x9F, 0xFF, 0x1F} : Bytes{0, 0, 0, 0};
        EXPECT_EQ(bam_entry(g.dos.disk_at(g.now), 17), want) << c.what;
    }
}

TEST(WriteProtect, EveryWriteFailsAsMeasuredAndNothingIsWritten) {
    struct Case {
        int sa;  // 15: a command; else an OPEN on that channel
        const char* text;
        const char* status;
    };
    // The track and sector in the status tell which write failed first. Opening a file stops at
    // the BAM in 18/0, scratch and rename stop at the directory sector 18/1, and the block writes
    // name their own target.
    const std::vector<Case> cases = {
        {2, "NEW,S,W", "26, WRITE PROTECT ON,18,00\r"},
        {1, "SAVED", "26, WRITE PROTECT ON,18,00\r"},
        {1, "@0:F1", "26, WRITE PROTECT ON,18,00\r"},
        {15, "N:X", "26, WRITE PROTECT ON,18,00\r"},
        {15, "B-A 0 1 1", "26, WRITE PROTECT ON,18,00\r"},
        {15, "V", "26, WRITE PROTECT ON,18,00\r"},
        {15, "S:F1", "26, WRITE PROTECT ON,18,01\r"},
        {15, "R:X=F1", "26, WRITE PROTECT ON,18,01\r"},
        {15, "N:X,YY", "21,READ ERROR,00,00\r"},
        {15, "U2 5 0 1 0", "26, WRITE PROTECT ON,01,00\r"},
        {15, "B-W 5 0 35 16", "26, WRITE PROTECT ON,35,16\r"},
    };
    const auto& disk = four_files();
    for (const Case& c : cases) {
        DosHarness h(disk);
        h.dos.set_write_protected(true);
        // Opened in all cases, though just U2 and B-W use it. The direct channel also gives the
        // later CLOSE 15 something to close, which on an open disk would flush the BAM.
        h.open(5, "#");
        if (c.sa == 15)
            h.command(c.text);
        else
            h.open(c.sa, c.text);
        EXPECT_EQ(h.status(), c.status) << c.text;
        h.close(15);
        const auto after = h.dos.disk_at(h.now);
        EXPECT_TRUE(after.file_bytes() == disk.file_bytes()) << c.text;
        // The drive holds no changes it could write later either.
        h.dos.set_write_protected(false);
        h.command("I");
        EXPECT_EQ(h.dos.disk_at(h.now).file_bytes(), disk.file_bytes()) << c.text;
    }
}

TEST(WriteProtect, ReadingIsAsBefore) {
    const auto& disk = four_files();
    DosHarness plain(disk), covered(disk);
    covered.dos.set_write_protected(true);
    for (DosHarness* h : {&plain, &covered}) {
        h->open(0, "$");
        h->open(2, "F30");
    }
    EXPECT_EQ(plain.read(0).bytes, covered.read(0).bytes);
    EXPECT_EQ(plain.read(2).bytes, covered.read(2).bytes);
    // Equal clocks show that a covered tab costs no extra time when reading, besides leaving the
    // bytes the same.
    EXPECT_EQ(plain.now, covered.now);
}

// The tab's sensor, PB4 of VIA2's port B at $1C00, as M-R reads it: 0 when
// covered, from the start and after the tab changes.
TEST(WriteProtect, TheSensorReadsTheTab) {
    for (bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "open");
        DosHarness h(formatted_disk());
        h.dos.set_write_protected(covered);
        // The length is given because the address has a zero byte, at which a plain literal would
        // end. The command asks for one byte, and the answer is that byte and a carriage return.
        h.command(std::string("M-R\x00\x1c\x01", 6));
        const auto answer = h.read(15).bytes;
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer[0] & 0x10, covered ? 0 : 0x10);
        // The tab changes with no command in between, so the second read has to show its present
        // state and not one remembered from before.
        h.dos.set_write_protected(!covered);
        h.command(std::string("M-R\x00\x1c\x01", 6));
        EXPECT_EQ(h.read(15).bytes[0] & 0x10, covered ? 0x10 : 0);
    }
}

}  // namespace
