// Reading files by name on channels 0-14: the chain's payload with EOI on
// its last byte, patterns, and the errors of the OPEN and of the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "drive/disk/d64_writer.h"
#include "testkit/cbmdos_harness.h"

namespace {

using kestrel_test::DosHarness;
using sim::D64Writer;

std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 13 + seed + i / 256);
    return v;
}

D64Writer sample_disk() {
    D64Writer w("FILES", "FS");
    w.add_file("PROGRAM", sim::file_prg, counting(3 * 254 + 100, 1));
    w.add_file("TEXT", sim::file_seq, counting(500, 2));
    w.add_file("EXACT", sim::file_usr, counting(2 * 254, 3));  // fills its last block
    w.add_file("ONE", sim::file_seq, counting(1, 4));
    w.add_file("OPEN", sim::file_seq & ~sim::file_closed, counting(20, 5), 0);
    w.add_file("KEEP", sim::file_prg | sim::file_locked, counting(10, 6));
    return w;
}

TEST(FileRead, SendsThePayloadWithEoiOnTheLastByte) {
    struct Case {
        int sa;
        const char* name;
        std::vector<std::uint8_t> data;
    };
    const std::vector<Case> cases = {
        {0, "PROGRAM", counting(3 * 254 + 100, 1)},
        {2, "0:TEXT", counting(500, 2)},
        {3, "EXACT", counting(2 * 254, 3)},
        {4, "ONE", {counting(1, 4)[0], 0x00, 0x02, counting(1, 4)[0]}},  // the drive's quirk
        {5, "KEEP", counting(10, 6)},
        {14, ":PROGRAM,P,R", counting(3 * 254 + 100, 1)},
        {6, "P*", counting(3 * 254 + 100, 1)},
        {7, "T??T", counting(500, 2)},
        {8, "OPEN,S,M", counting(20, 5)},  // mode M reads a file that was never closed
    };
    for (const Case& c : cases) {
        DosHarness h(sample_disk().image());
        EXPECT_GT(h.open(c.sa, c.name), 0u) << c.name;
        EXPECT_EQ(h.status(), "00, OK,00,00\r") << c.name;
        const auto r = h.read(c.sa);
        EXPECT_EQ(r.bytes, c.data) << c.name;
        EXPECT_TRUE(r.eoi) << c.name;
        // Sent: nothing more on this channel until it is opened again.
        EXPECT_TRUE(h.read(c.sa).bytes.empty()) << c.name;
    }
}

TEST(FileRead, OpenErrorsLeaveNoChannel) {
    struct Case {
        int sa;
        std::string name;
        const char* status;
    };
    const std::vector<Case> cases = {
        {2, "MISSING", "62, FILE NOT FOUND,00,00\r"},
        {2, "PROG", "62, FILE NOT FOUND,00,00\r"},  // no wildcard: the name must end there
        {2, "PROGRAMX", "62, FILE NOT FOUND,00,00\r"},
        {2, "OPEN", "60, WRITE FILE OPEN,00,00\r"},
        {0, "TEXT", "64, FILE TYPE MISMATCH,00,00\r"},  // LOAD wants a program
        {2, "TEXT,P", "64, FILE TYPE MISMATCH,00,00\r"},
        // Writes, on a protected disk: the BAM is the first sector written.
        {1, "NEW", "26, WRITE PROTECT ON,18,00\r"},  // secondary 1 saves
        {2, "NEW,S,W", "26, WRITE PROTECT ON,18,00\r"},
        {1, "@0:TEXT", "26, WRITE PROTECT ON,18,00\r"},
        {2, "0:", "34,SYNTAX ERROR,00,00\r"},
        {2, "1:TEXT", "74,DRIVE NOT READY,00,00\r"},
        {2, std::string(42, 'A'), "32,SYNTAX ERROR,00,00\r"},
    };
    for (const Case& c : cases) {
        DosHarness h(sample_disk().image());
        h.dos.set_write_protected(true);
        h.open(c.sa, c.name);
        EXPECT_EQ(h.status(), c.status) << c.name;
        EXPECT_TRUE(h.read(c.sa).bytes.empty()) << c.name;
        EXPECT_FALSE(h.dos.can_listen()) << c.name;
    }
}

TEST(FileRead, OpenWithoutEoiDoesNotRun) {
    DosHarness h(sample_disk().image());
    h.send(0xF2, "TEXT", false);
    EXPECT_TRUE(h.read(2).bytes.empty());
    EXPECT_EQ(h.status(), "73,CBM DOS V2.6 1541,00,00\r");
}

TEST(FileRead, BadFirstBlockFailsTheOpen) {
    auto w = sample_disk();
    const auto entry = w.image().sector(18, 1).subspan(32, 32);  // TEXT
    w.set_error(entry[3], entry[4], 0x05);
    DosHarness h(w.image());
    h.open(2, "TEXT");
    char expected[40];
    std::snprintf(expected, sizeof expected, "23,READ ERROR,%02d,%02d\r", entry[3], entry[4]);
    EXPECT_EQ(h.status(), expected);
    EXPECT_TRUE(h.read(2).bytes.empty());
}

TEST(FileRead, ChainCrossingABadSectorStopsBeforeTheBlocksLastByte) {
    auto w = sample_disk();
    const auto entry = w.image().sector(18, 1).subspan(0, 32);  // PROGRAM
    const auto first = w.image().sector(entry[3], entry[4]);
    const int bad_t = first[0], bad_s = first[1];
    w.set_error(bad_t, bad_s, 0x04);
    DosHarness h(w.image());
    h.open(2, "PROGRAM");
    const auto r = h.read(2);
    // The first block's bytes but its last: that one waits for the next block.
    const auto data = counting(3 * 254 + 100, 1);
    EXPECT_EQ(r.bytes, std::vector<std::uint8_t>(data.begin(), data.begin() + 253));
    EXPECT_FALSE(r.eoi);
    EXPECT_GT(r.busy, 1'000'000'000u);
    char expected[40];
    std::snprintf(expected, sizeof expected, "22,READ ERROR,%02d,%02d\r", bad_t, bad_s);
    EXPECT_EQ(h.status(), expected);
}

TEST(FileRead, ChainThatLoopsKeepsSending) {
    auto w = sample_disk();
    const auto entry = w.image().sector(18, 1).subspan(0, 32);
    auto first = w.image().sector(entry[3], entry[4]);
    first[0] = entry[3], first[1] = entry[4];  // links to itself
    DosHarness h(w.image());
    h.open(2, "PROGRAM");
    const auto r = h.read(2, 2000);
    EXPECT_EQ(r.bytes.size(), 2000u);
    EXPECT_EQ(r.bytes[254], r.bytes[0]);
}

TEST(FileRead, OnlyBlockLinkedZeroZeroRunsOnPastItsEnd) {
    auto w = sample_disk();
    const auto entry = w.image().sector(18, 1).subspan(32, 32);  // TEXT
    auto first = w.image().sector(entry[3], entry[4]);
    first[0] = 0, first[1] = 0;
    DosHarness h(w.image());
    h.open(2, "TEXT");
    const auto r = h.read(2);
    // Measured: 762 bytes in all, the block's 254 first; the rest (the
    // drive's other buffers) are zeros here.
    ASSERT_EQ(r.bytes.size(), 762u);
    EXPECT_TRUE(r.eoi);
    EXPECT_EQ(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + 254),
              std::vector<std::uint8_t>(first.begin() + 2, first.end()));
    EXPECT_EQ(std::count(r.bytes.begin() + 254, r.bytes.end(), 0), 508);
}

// The one-byte quirk belongs to a file's first block only; a last block of
// one byte further on reads as stored.
TEST(FileRead, OneByteLastBlockOfALongerFileIsExact) {
    D64Writer w("X", "00");
    w.add_file("LONG", sim::file_seq, counting(255));
    DosHarness h(w.image());
    h.open(2, "LONG");
    EXPECT_EQ(h.read(2).bytes, counting(255));
}

TEST(FileRead, SearchOfADirectoryThatLoopsIsLostUnlessItFindsTheName) {
    D64Writer w("X", "00");
    for (int i = 0; i < 12; ++i) {
        char name[16];  // (GCC 12 warns wrongly on "F" + std::to_string(i) here)
        std::snprintf(name, sizeof name, "F%d", i);
        w.add_file(name, sim::file_seq, counting(5));
    }
    w.image().sector(18, 4)[0] = 18;  // 18/1 -> 18/4 -> 18/1
    w.image().sector(18, 4)[1] = 1;
    DosHarness h(w.image());
    EXPECT_NE(h.open(2, "F10"), sim::lost_until_reset);
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    EXPECT_EQ(h.open(3, "NOT THERE"), sim::lost_until_reset);
}

TEST(FileRead, LinkToAMissingTrackIsAReadError) {
    auto w = sample_disk();
    const auto entry = w.image().sector(18, 1).subspan(0, 32);
    auto first = w.image().sector(entry[3], entry[4]);
    first[0] = 36, first[1] = 0;
    DosHarness h(w.image());
    h.open(2, "PROGRAM");
    EXPECT_EQ(h.read(2).bytes.size(), 253u);
    // Past the 35 tracks the disk was formatted with, nothing is on the
    // surface: no sync (measured with a job on track 40 of such a disk).
    EXPECT_EQ(h.status(), "21,READ ERROR,36,00\r");
}

TEST(FileRead, DirectorySearchStopsAtALinkToSectorZero) {
    D64Writer w("X", "00");
    for (int i = 0; i < 10; ++i)
        w.add_file(std::string("F").append(std::to_string(i)), sim::file_seq, counting(5));
    w.image().sector(18, 1)[1] = 0;  // 18/1 -> 18/0
    DosHarness h(w.image());
    h.open(2, "F7");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.open(3, "F9");
    EXPECT_EQ(h.status(), "62, FILE NOT FOUND,00,00\r");
}

TEST(FileRead, FourDataChannelsAtMost) {
    DosHarness h(sample_disk().image());
    for (int sa = 2; sa < 6; ++sa) {
        h.open(sa, "TEXT");
        EXPECT_EQ(h.status(), "00, OK,00,00\r");
    }
    h.open(6, "TEXT");
    EXPECT_EQ(h.status(), "70,NO CHANNEL,00,00\r");
    // Closing one makes room; reopening a secondary first frees it.
    h.close(2);
    h.open(6, "TEXT");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    h.open(6, "PROGRAM");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    EXPECT_EQ(h.read(6).bytes, counting(3 * 254 + 100, 1));
    // CLOSE of 15 closes them all.
    h.close(15);
    for (int sa = 3; sa < 7; ++sa) EXPECT_TRUE(h.read(sa).bytes.empty());
}

}  // namespace
