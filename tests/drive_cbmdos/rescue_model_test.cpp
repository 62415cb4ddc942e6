// What a rescue read meets on the simulated drive: a weak sector that fails
// its first reads, the spoilt bytes a checksum error leaves in the buffer
// (and the older sector the other errors leave), and a read job put in the
// job queue by M-W, watched with M-R.
#include <gtest/gtest.h>

#include "drive/disk/demo_disk.h"
#include "testkit/cbmdos_harness.h"

namespace {

using kestrel_test::DosHarness;

// The buffer of channel 5 after "U1 5 0 T S", from its first byte (B-P).
std::vector<std::uint8_t> buffer_after(DosHarness& h, int track, int sector, std::string* status) {
    h.command("U1 5 0 " + std::to_string(track) + " " + std::to_string(sector));
    *status = h.status();
    h.command("B-P 5 0");
    return h.read(5, 256).bytes;
}

std::vector<std::uint8_t> sector_of(const sim::D64Image& image, int track, int sector) {
    const auto s = image.sector(track, sector);
    return {s.begin(), s.end()};
}

TEST(WeakSector, FailsItsFirstReadsWithItsBytesSpoiltThenReads) {
    sim::D64Image image = sim::make_demo_disk();
    const auto want = sector_of(image, 1, 3);
    DosHarness h(image);
    h.dos.add_weak_sector({1, 3, 2, false});
    h.open(5, "#");
    std::string status;
    for (int failing = 0; failing < 2; failing++) {
        const auto got = buffer_after(h, 1, 3, &status);
        EXPECT_EQ(status, "23,READ ERROR,01,03\r");
        // The channel's end stays where the open left it (EOI on byte 254):
        // the harness stops there.
        ASSERT_EQ(got.size(), 255u);
        int differ = 0;
        for (std::size_t i = 0; i < got.size(); i++) differ += got[i] != want[i];
        EXPECT_EQ(differ, 1) << "nearly the sector, but not quite";
    }
    EXPECT_EQ(buffer_after(h, 1, 3, &status), want);
    EXPECT_EQ(status, "00, OK,00,00\r");
}

TEST(WeakSector, AlwaysNeverReads) {
    DosHarness h(sim::make_demo_disk());
    h.dos.add_weak_sector({2, 0, 0, true});
    h.open(5, "#");
    std::string status;
    for (int i = 0; i < 5; i++) {
        buffer_after(h, 2, 0, &status);
        EXPECT_EQ(status, "23,READ ERROR,02,00\r") << i;
    }
}

TEST(ReadErrors, OnlyAChecksumErrorBringsBytesIntoTheBuffer) {
    struct Case {
        std::uint8_t error_byte;
        const char* status;
        bool bytes_of_the_sector;
    };
    for (const Case c :
         {Case{0x02, "20,READ ERROR,01,07\r", false}, Case{0x03, "21,READ ERROR,01,07\r", false},
          Case{0x04, "22,READ ERROR,01,07\r", false}, Case{0x05, "23,READ ERROR,01,07\r", true},
          Case{0x09, "27,READ ERROR,01,07\r", false},
          Case{0x0B, "29, DISK ID MISMATCH,01,07\r", false}}) {
        sim::D64Image image = sim::make_demo_disk();
        image.set_error_byte(1, 7, c.error_byte);
        const auto older = sector_of(image, 1, 6);
        const auto wanted = sector_of(image, 1, 7);
        DosHarness h(image);
        h.open(5, "#");
        std::string status;
        ASSERT_EQ(buffer_after(h, 1, 6, &status), older);
        const auto got = buffer_after(h, 1, 7, &status);
        EXPECT_EQ(status, c.status);
        if (c.bytes_of_the_sector) {
            EXPECT_NE(got, wanted);
            EXPECT_NE(got, older);
        } else {
            EXPECT_EQ(got, older) << "the buffer keeps the sector before";
        }
    }
}

// A job (a read by default) for buffer 0 ($0300) through M-W; its code byte looked at by
// M-R every 20 ms until it is below $80: every value seen.
std::vector<std::uint8_t> run_job(DosHarness& h, int track, int sector, char code = '\x80') {
    h.command(std::string("M-W\x06\x00\x02", 6) + char(track) + char(sector));
    h.command(std::string("M-W\x00\x00\x01", 6) + code);
    std::vector<std::uint8_t> seen;
    for (int poll = 0; poll < 200; poll++) {
        h.command(std::string("M-R\x00\x00\x01", 6));
        seen.push_back(h.read(15).bytes.at(0));
        if (seen.back() < 0x80) break;
        h.now += 20'000'000;
    }
    return seen;
}

TEST(JobQueue, AReadJobEndsWithItsResultAndFillsItsBuffer) {
    sim::D64Image image(40);
    for (int i = 0; i < 256; i++) image.sector(38, 5)[std::size_t(i)] = std::uint8_t(i ^ 0x38);
    image.set_error_byte(39, 1, 0x09);
    DosHarness h(image);
    h.command("I");
    const auto good = run_job(h, 38, 5);
    EXPECT_GT(good.size(), 1u) << "the job takes its time";
    EXPECT_EQ(good.front(), 0x80);
    EXPECT_EQ(good.back(), 0x01);
    h.command(std::string("M-R\x00\x03\x00", 6));  // 256 bytes of buffer 0
    const auto buffer = h.read(15).bytes;
    ASSERT_EQ(buffer.size(), 257u);
    EXPECT_EQ(buffer.back(), '\r') << "M-R ends its bytes with a CR";
    for (int i = 0; i < 256; i++) EXPECT_EQ(buffer[std::size_t(i)], std::uint8_t(i ^ 0x38)) << i;
    EXPECT_EQ(run_job(h, 39, 1).back(), 0x09);
}

TEST(JobQueue, PastTheTracksOfTheDiskThereIsNoSync) {
    DosHarness h(sim::make_demo_disk());
    h.command("I");
    EXPECT_EQ(run_job(h, 38, 5).back(), 0x03);
}

// Write and verify jobs put in the queue by M-W: the buffer lands on the
// disk, a verify passes until the buffer differs, the covered tab gives $08.
TEST(JobQueue, WriteAndVerifyJobsWorkOnTheDisk) {
    DosHarness h(sim::make_demo_disk());
    h.command("I");
    h.command(std::string("M-W\x00\x03\x04WJOB", 10));
    EXPECT_EQ(run_job(h, 1, 5, '\x90').back(), 0x01);
    const auto written = sector_of(h.dos.disk_at(h.now), 1, 5);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "WJOB");
    EXPECT_EQ(run_job(h, 1, 5, '\xA0').back(), 0x01);
    h.command(std::string("M-W\x00\x03\x01X", 7));
    EXPECT_EQ(run_job(h, 1, 5, '\xA0').back(), 0x07);
    h.dos.set_write_protected(true);
    EXPECT_EQ(run_job(h, 1, 6, '\x90').back(), 0x08);
    EXPECT_EQ(sector_of(h.dos.disk_at(h.now), 1, 6), sector_of(sim::make_demo_disk(), 1, 6));
}

}  // namespace
