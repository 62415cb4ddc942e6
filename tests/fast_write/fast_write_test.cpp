// The drive code's write part on the simulated 1541: a block into the job
// buffer with its sum, a write job for it (the firmware verifies what it
// wrote), the drive's answer; a block whose sum fails on the way never
// reaches a job; and the drive back in its DOS afterwards.
#include "kdisk/fast/fast_write.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "drivecode/fastread_code.h"
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/upload.h"
#include "testkit/fast_code_start.h"
#include "testkit/sim_pc.h"

namespace {

constexpr sim::Nanos ms = 1'000'000;

std::vector<std::uint8_t> pattern(int seed) {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[std::size_t(i)] = std::uint8_t(seed * 29 + i * 7 + (i >> 3));
    return bytes;
}

class FastWriteTest : public ::testing::Test {
  protected:
    FastWriteTest() : dos(sim::make_drive_dos(sim::make_demo_disk())) {
        dos->mechanics().power_on();
        power = std::make_unique<sim::DrivePower>(pc.bus(), *dos, sim::DriveConfig{});
    }
    void SetUp() override {
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        fu_write_part = true;
        raw_was = fr_raw_read;
        fr_raw_read = false;
    }
    void TearDown() override {
        fu_write_part = false;
        fr_raw_read = raw_was;
    }
    // I0, the code uploaded and started, and its first "ready".
    bool start_code() { return test::start_fast_code(8); }
    std::vector<std::uint8_t> on_disk(int t, int s) {
        const auto bytes = dos->disk_at(pc.machine().now()).sector(t, s);
        return {bytes.begin(), bytes.end()};
    }
    std::string status() {
        char text[81];
        read_drive_status(8, text, sizeof text);
        return text;
    }

    test::SimPc pc;
    std::unique_ptr<sim::Dos1541> dos;
    std::unique_ptr<sim::DrivePower> power;
    bool raw_was = true;
};

TEST_F(FastWriteTest, ABlockThenItsWriteJobPutTheBytesOnTheDisk) {
    ASSERT_TRUE(start_code());
    const auto bytes = pattern(1);
    ft_frame frame;
    ASSERT_EQ(ft_send_block(0x0300, bytes.data(), &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_RECEIVED);
    ASSERT_EQ(ft_exchange(FT_OP_WRITE, 17, 3, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_WRITTEN);
    EXPECT_EQ(frame.track, 17);
    EXPECT_EQ(frame.sector, 3);
    EXPECT_EQ(frame.result, 0x01);
    EXPECT_EQ(on_disk(17, 3), bytes);
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    EXPECT_EQ(status(), "00, OK,00,00");
}

// A block whose sum does not hold is refused, and so is the write job
// asked for after it: the disk keeps its sector. A block that came whole
// serves one job, not two.
TEST_F(FastWriteTest, ABlockWithAWrongSumNeverReachesAJob) {
    ASSERT_TRUE(start_code());
    const auto before = on_disk(5, 7);
    const auto bytes = pattern(2);
    ft_frame frame;
    const uint16_t right = ft_sum(FT_SUM_START, bytes.data(), 256);
    ASSERT_EQ(ft_send_block_summed(0x0300, bytes.data(), uint16_t(right ^ 0x0100), &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_REFUSED);
    ASSERT_EQ(ft_exchange(FT_OP_WRITE, 5, 7, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_REFUSED);
    EXPECT_EQ(on_disk(5, 7), before);
    // No block at all since the last job: refused too.
    ASSERT_EQ(ft_send_block(0x0300, bytes.data(), &frame), FT_OK);
    ASSERT_EQ(frame.kind, FT_KIND_RECEIVED);
    ASSERT_EQ(ft_exchange(FT_OP_WRITE, 5, 7, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_WRITTEN);
    EXPECT_EQ(on_disk(5, 7), bytes);
    ASSERT_EQ(ft_exchange(FT_OP_WRITE, 5, 8, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_REFUSED);
    EXPECT_NE(on_disk(5, 8), bytes);
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    EXPECT_EQ(status(), "00, OK,00,00");
}

// Two flips of bit 7 at bytes of the same parity left a sum whose carries
// were dropped as it was (a glitched line made them, and that block was
// written); the drive's sum catches them, as the PC's does.
TEST_F(FastWriteTest, ABlockWithTwoFlipsOfOneBitIsRefused) {
    ASSERT_TRUE(start_code());
    const auto before = on_disk(6, 2);
    const auto bytes = pattern(4);
    auto flipped = bytes;
    flipped[37] ^= 0x80;
    flipped[139] ^= 0x80;
    const uint16_t sent_for = ft_sum(FT_SUM_START, bytes.data(), 256);
    EXPECT_NE(ft_sum(FT_SUM_START, flipped.data(), 256), sent_for);
    ft_frame frame;
    ASSERT_EQ(ft_send_block_summed(0x0300, flipped.data(), sent_for, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_REFUSED);
    ASSERT_EQ(ft_exchange(FT_OP_WRITE, 6, 2, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_REFUSED);
    EXPECT_EQ(on_disk(6, 2), before);
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
}

// Where a block may go: the job buffer's page, from any byte of it to its
// end; nowhere else (the code, zero page, the BAM's page are refused). A
// write job's T/S is checked as a read's: track 1-40, sector below 21.
TEST_F(FastWriteTest, BlocksGoOnlyToTheJobBufferAndJobsOnlyToSectorsADiskMayHave) {
    ASSERT_TRUE(start_code());
    const auto bytes = pattern(3);
    ft_frame frame;
    const struct {
        uint16_t address;
        uint8_t kind;
    } blocks[] = {{0x0300, FT_KIND_RECEIVED}, {0x0380, FT_KIND_RECEIVED},
                  {0x0400, FT_KIND_REFUSED},  {0x0700, FT_KIND_REFUSED},
                  {0x0000, FT_KIND_REFUSED},  {0x0180, FT_KIND_REFUSED}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.address);
        const auto bam_before = dos->board().ram()[0x0700];
        ASSERT_EQ(ft_send_block(b.address, bytes.data(), &frame), FT_OK);
        EXPECT_EQ(frame.kind, b.kind);
        EXPECT_EQ(dos->board().ram()[0x0700], bam_before);
    }
    EXPECT_EQ(dos->board().ram()[0x0380], bytes[0]) << "from the address on";
    for (const auto& ts : {std::pair{0, 0}, {41, 0}, {1, 21}}) {
        ASSERT_EQ(ft_send_block(0x0300, bytes.data(), &frame), FT_OK);
        ASSERT_EQ(ft_exchange(FT_OP_WRITE, uint8_t(ts.first), uint8_t(ts.second), &frame), FT_OK);
        EXPECT_EQ(frame.kind, FT_KIND_REFUSED) << ts.first << "/" << ts.second;
    }
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    EXPECT_EQ(status(), "00, OK,00,00");
}

// The job's own result comes back: a covered tab gives $08 (the drive's
// 26, WRITE PROTECT ON) and writes nothing; a track the disk does not have
// gives no sync ($03, 21) in bounded time.
TEST_F(FastWriteTest, TheJobsResultComesBackAsTheDrivesError) {
    ASSERT_TRUE(start_code());
    const auto bytes = pattern(4);
    const auto before = on_disk(20, 1);
    dos->set_write_protected(true);
    uint8_t result = 0;
    uint16_t resends = 0;
    ASSERT_EQ(fw_write_sector(20, 1, bytes.data(), &result, &resends), FW_OK);
    EXPECT_EQ(result, 0x08);
    EXPECT_EQ(fw_dos_code(result), 26);
    EXPECT_EQ(on_disk(20, 1), before);
    dos->set_write_protected(false);
    const sim::Nanos from = pc.machine().now();
    ASSERT_EQ(fw_write_sector(38, 1, bytes.data(), &result, &resends), FW_OK);
    EXPECT_EQ(result, 0x03);
    EXPECT_EQ(fw_dos_code(result), 21);
    EXPECT_LT(pc.machine().now() - from, 3'000 * ms);
    EXPECT_EQ(resends, 0);
    EXPECT_EQ(fw_dos_code(0x07), 25);
    EXPECT_EQ(fw_dos_code(0x01), 0);
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
}

}  // namespace
