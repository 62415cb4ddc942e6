// The directory listing on channel 0: byte-exact with the drive's format,
// and what the drive does with damaged directories.
#include <gtest/gtest.h>

#include "drive/disk/d64_writer.h"
#include "testkit/cbmdos_harness.h"
#include "testkit/worked_example_listing.h"

namespace {

using kestrel_test::DosHarness;
using sim::D64Writer;

std::vector<std::uint8_t> filler(std::size_t n) {
    return std::vector<std::uint8_t>(n, 0x42);
}

// A disk with `files` one-block files F0, F1, ...
D64Writer numbered_disk(int files) {
    D64Writer w("DAMAGED", "DM");
    for (int i = 0; i < files; ++i)
        w.add_file(std::string("F").append(std::to_string(i)), sim::file_prg, filler(10));
    return w;
}

TEST(Listing, MatchesTheWorkedExampleByteForByte) {
    D64Writer w("TEST DISK", "AB");
    w.add_file("HELLO", sim::file_prg, filler(300));
    w.add_file("DATA FILE", sim::file_seq, filler(12 * 254));
    w.add_file("ABCDEFGHIJKLMNOP", sim::file_prg | sim::file_locked, filler(345 * 254));
    // Not closed: the entry says 0 blocks though two are taken.
    w.add_file("OPENFILE", sim::file_seq & ~sim::file_closed, filler(300), 0);
    ASSERT_EQ(w.blocks_free(), 303);
    const std::vector<std::uint8_t>& expected = test_listings::worked_example;
    DosHarness h(w.image());
    h.open(0, "$");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    const auto r = h.read(0);
    EXPECT_EQ(r.bytes, expected);
    EXPECT_TRUE(r.eoi);
    // Both sectors were read by the OPEN: the listing itself waits for no disk.
    EXPECT_EQ(r.busy, 0u);
    // After its EOI byte the channel has nothing more to send.
    EXPECT_TRUE(h.read(0).bytes.empty());
}

TEST(Listing, TalkWithTheOpenByteReadsTheSameListing) {
    DosHarness a(numbered_disk(3).image()), b(numbered_disk(3).image());
    a.open(0, "$");
    b.open(0, "$");
    EXPECT_EQ(a.read(0).bytes, b.read_with(0xF0).bytes);
}

TEST(Listing, NamesEndAtAQuoteOrPadAndLaterBytesLoseBit7) {
    D64Writer w("N", "00");
    w.add_file("AB\"CD", sim::file_prg, filler(1));  // quote inside the name
    w.add_file(std::string("XY\xA0\xC1\xC2", 5), sim::file_usr, filler(1));  // pad, then shifted
    w.add_file(std::string("\xC1\xC2", 2), sim::file_seq, filler(1));        // shifted letters kept
    w.add_file("", sim::file_prg, filler(1));                                // an empty name
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0);
    ASSERT_EQ(r.bytes.size(), 64u + 4 * 32);
    auto text = [&](int line) {
        return std::string(r.bytes.begin() + 32 + 32 * line + 4,
                           r.bytes.begin() + 32 + 32 * line + 31);
    };
    EXPECT_EQ(text(0), std::string("   \"AB\"CD") + std::string(13, ' ') + "PRG  ");
    EXPECT_EQ(text(1), std::string("   \"XY\"AB") + std::string(13, ' ') + "USR  ");
    EXPECT_EQ(text(2), std::string("   \"\xC1\xC2\"") + std::string(15, ' ') + "SEQ  ");
    EXPECT_EQ(text(3), std::string("   \"\"") + std::string(17, ' ') + "PRG  ");
}

TEST(Listing, TypesBeyondRelReadPastTheTypeTables) {
    D64Writer w("T", "00");
    for (std::uint8_t type : {0x85, 0x86, 0x87, 0x8F, 0x80, 0x84}) w.add_file("X", type, filler(1));
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0);
    ASSERT_EQ(r.bytes.size(), 64u + 6 * 32);
    auto type_bytes = [&](int line) {
        const auto at = r.bytes.begin() + 32 + 32 * line + 4 + 22;
        return std::vector<std::uint8_t>(at, at + 3);
    };
    EXPECT_EQ(type_bytes(0), (std::vector<std::uint8_t>{0x45, 0x4C, 0x08}));
    EXPECT_EQ(type_bytes(1), (std::vector<std::uint8_t>{0x45, 0x51, 0x00}));
    EXPECT_EQ(type_bytes(2), (std::vector<std::uint8_t>{0x52, 0x47, 0x00}));
    EXPECT_EQ(type_bytes(3), (std::vector<std::uint8_t>{0x08, 0x3F, 0x15}));
    EXPECT_EQ(type_bytes(4), kestrel_test::bytes_of("DEL"));
    EXPECT_EQ(type_bytes(5), kestrel_test::bytes_of("REL"));
}

TEST(Listing, HeaderShowsIdAndDosTypeWithPadsAsSpaces) {
    D64Writer w("0123456789ABCDEF", "XY");
    auto bam = w.image().sector(18, 0);
    bam[0xA6] = 0xA0;  // a pad in the DOS type shows as "1"
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0);
    EXPECT_EQ(std::string(r.bytes.begin() + 6, r.bytes.begin() + 31),
              "\x12\"0123456789ABCDEF\" XY 21");
}

TEST(Listing, LoopingChainGoesRoundForEver) {
    auto w = numbered_disk(12);  // 18/1 and 18/4
    w.image().sector(18, 4)[0] = 18;
    w.image().sector(18, 4)[1] = 1;
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0, 5000);
    EXPECT_EQ(r.bytes.size(), 5000u);
    EXPECT_FALSE(r.eoi);
    EXPECT_GT(r.busy, 0u);  // every lap reads the sectors again
    // Line 12 (the first of the second lap) lists F0 again.
    EXPECT_EQ(r.bytes[32 + 32 * 12 + 8], 'F');
    EXPECT_EQ(r.bytes[32 + 32 * 12 + 9], '0');
    EXPECT_EQ(r.bytes[32 + 32 * 12 + 10], '"');
}

TEST(Listing, LoopingChainWithNoEntryLosesTheDriveUntilReset) {
    auto w = numbered_disk(0);
    w.image().sector(18, 1)[0] = 18;  // 18/1 -> 18/4 -> 18/1, both empty
    w.image().sector(18, 1)[1] = 4;
    w.image().sector(18, 4)[0] = 18;
    w.image().sector(18, 4)[1] = 1;
    DosHarness h(w.image());
    EXPECT_EQ(h.open(0, "$"), sim::lost_until_reset);
    // A pattern that matches nothing in a looping directory is the same.
    auto full = numbered_disk(12);
    full.image().sector(18, 4)[0] = 18;
    full.image().sector(18, 4)[1] = 1;
    DosHarness p(full.image());
    EXPECT_EQ(p.open(0, "$:NONE*"), sim::lost_until_reset);
}

TEST(Listing, LinkToSectorZeroEndsTheDirectory) {
    auto w = numbered_disk(12);
    w.image().sector(18, 1)[0] = 17;
    w.image().sector(18, 1)[1] = 0;
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0);
    EXPECT_TRUE(r.eoi);
    EXPECT_EQ(r.bytes.size(), 64u + 8 * 32);
    EXPECT_GT(r.busy, 0u);  // 17/0 was read
}

TEST(Listing, LinkToAMissingSectorStopsWithoutEoiAfterRetries) {
    auto w = numbered_disk(12);
    w.image().sector(18, 1)[1] = 19;  // 18/19 does not exist
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0);
    // Measured: load address, header, the lines of the first seven entries
    // (the eighth waits for the next sector), less the last line's 0.
    EXPECT_EQ(r.bytes.size(), 2u + 30 + 7 * 32 - 1);
    EXPECT_FALSE(r.eoi);
    // Measured: about 15.1 s of retries.
    EXPECT_GT(r.busy, 14'300'000'000u);
    EXPECT_LT(r.busy, 15'900'000'000u);
    EXPECT_EQ(h.status(), "20,READ ERROR,18,19\r");
}

TEST(Listing, LastSectorsByteOneIsIgnored) {
    auto w = numbered_disk(8);
    w.image().sector(18, 1)[1] = 0x20;
    DosHarness h(w.image());
    h.open(0, "$");
    EXPECT_EQ(h.read(0).bytes.size(), 64u + 8 * 32);
}

TEST(Listing, ChainLongerThanTrack18IsListedInFull) {
    auto w = numbered_disk(144);
    // 18/18 is the last directory sector; go on to a full sector on 17.
    w.image().sector(18, 18)[0] = 17;
    w.image().sector(18, 18)[1] = 5;
    auto extra = w.image().sector(17, 5);
    std::copy(w.image().sector(18, 1).begin(), w.image().sector(18, 1).end(), extra.begin());
    extra[0] = 0, extra[1] = 0xFF;
    DosHarness h(w.image());
    h.open(0, "$");
    const auto r = h.read(0);
    EXPECT_TRUE(r.eoi);
    EXPECT_EQ(r.bytes.size(), 64u + 152 * 32);
}

TEST(Listing, PatternListsTheMatchingFiles) {
    DosHarness h(numbered_disk(12).image());
    h.open(0, "$0:F1*");
    EXPECT_EQ(h.read(0).bytes.size(), 64u + 3 * 32);  // F1, F10, F11
    h.open(0, "$:F?");
    EXPECT_EQ(h.read(0).bytes.size(), 64u + 10 * 32);
}

TEST(Listing, DollarOnAnotherChannelIsTheRawDirectory) {
    auto w = numbered_disk(12);
    DosHarness h(w.image());
    h.open(3, "$");
    const auto r = h.read(3);
    std::vector<std::uint8_t> expected;
    for (int s : {0, 1, 4}) {
        const auto d = w.image().sector(18, s);
        expected.insert(expected.end(), d.begin() + 2, d.end());
    }
    EXPECT_EQ(r.bytes, expected);
    EXPECT_TRUE(r.eoi);
}

TEST(Listing, BadDirectorySectorFailsTheOpen) {
    auto w = numbered_disk(3);
    w.set_error(18, 1, 0x05);
    DosHarness h(w.image());
    const sim::Nanos busy = h.open(0, "$");
    EXPECT_GT(busy, 1'000'000'000u);  // the retries
    EXPECT_EQ(h.status(), "23,READ ERROR,18,01\r");
    EXPECT_TRUE(h.read(0).bytes.empty());
}

}  // namespace
