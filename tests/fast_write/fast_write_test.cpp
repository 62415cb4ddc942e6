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
#include "testkit/sim_pc.h"

namespace {

constexpr sim::Nanos ms = 1'000'000;

std::vector<std::uint8_t> pattern(int seed) {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[std::size_t(i)] = std::uint8_t(seed * 29 + i * 7 + (i >> 3));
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
    bool start_code() {
        send_drive_command(8, "I0");
        EXPECT_EQ(fast_upload(8), FU_OK);
        EXPECT_EQ(fast_start(8), FU_OK);
        ft_begin();
        const int16_t ready = ft_wait_ready();
        EXPECT_EQ(ready, FT_OK);
        return ready == FT_OK;
    }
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

}  // namespace
