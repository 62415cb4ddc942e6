// kdisk's drive code on the 6502 core, read by the PC's side of the fast
// transfer on the simulated PC: sectors arrive whole and in their place
// whatever the PC does between its edges, a bad frame is asked for again,
// and STOP hands the drive back with its lines free.
#include "kdisk/fast/fast_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "drive/disk/demo_disk.h"
#include "drivecode/fastread_code.h"
#include "kdisk/fast/fast_transfer.h"
#include "testkit/sim_pc.h"
#include "tests/fast_read/drive_code_board.h"

namespace {

struct ReadRun {
    int16_t result;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> codes;
    uint16_t resends;
};

class FastReadTest : public ::testing::Test {
  protected:
    FastReadTest() : disk(sim::make_demo_disk()) {}
    ~FastReadTest() override {
        board.reset();
        pc_.reset();
    }

    void start_board(const sim::MachineConfig& config = {}) {
        pc_ = std::make_unique<test::SimPc>(config);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        board = std::make_unique<test::DriveCodeBoard>(pc().bus(), disk);
        board->load(FASTREAD_START_ADDRESS, fastread_start_code, sizeof fastread_start_code);
        board->load(FASTREAD_MAIN_ADDRESS, fastread_main_code, sizeof fastread_main_code);
        pc().settle();
        board->start(FASTREAD_START_ADDRESS);
    }
    ReadRun read(const std::vector<fr_sector>& list) {
        ReadRun r;
        r.data.assign(list.size() * 256, 0xEE);
        r.codes.assign(list.size(), 0xEE);
        ft_begin();
        EXPECT_EQ(ft_wait_ready(), FT_OK);
        r.result = fast_read_sectors(list.data(), uint16_t(list.size()), r.data.data(),
                                     r.codes.data(), &r.resends);
        return r;
    }
    void expect_sectors(const std::vector<fr_sector>& list, const ReadRun& r) {
        for (std::size_t i = 0; i < list.size(); i++) {
            const auto want = disk.sector(list[i].track, list[i].sector);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), r.data.begin() + i * 256))
                << "track " << int(list[i].track) << " sector " << int(list[i].sector);
        }
    }
    static std::vector<fr_sector> track_list(int first, int last) {
        std::vector<fr_sector> list;
        for (int t = first; t <= last; t++) {
            for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) {
                list.push_back({uint8_t(t), uint8_t(s)});
            }
        }
        return list;
    }

    test::SimPc& pc() { return *pc_; }

    std::unique_ptr<test::SimPc> pc_;
    sim::D64Image disk;
    std::unique_ptr<test::DriveCodeBoard> board;
};

TEST_F(FastReadTest, SectorsArriveWholeAndInTheirPlaceThenStopReturnsToTheDos) {
    start_board();
    const auto list = track_list(17, 19);
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    expect_sectors(list, r);
    EXPECT_EQ(r.codes, std::vector<std::uint8_t>(list.size(), 0));
    EXPECT_EQ(r.resends, 0);

    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    for (int i = 0; i < 2000 && board->running(); i++) delay_short(100);
    EXPECT_TRUE(board->returned());
    pc().settle();
    EXPECT_EQ(pc().bus().levels() & sim::all_lines, sim::all_lines) << "lines left pulled";
    EXPECT_EQ(board->ram()[0x7C], 0) << "an ATN left pending for the DOS";
}

TEST_F(FastReadTest, ErrorsOfTheJobsArriveAsTheDrivesNumbers) {
    start_board();
    const auto list = track_list(18, 18);
    board->bad.assign(683, 0);
    const struct {
        int sector;
        std::uint8_t job;
        std::uint8_t dos;
    } cases[] = {{2, 0x02, 20},  {5, 0x03, 21},  {9, 0x04, 22},
                 {11, 0x05, 23}, {14, 0x09, 27}, {17, 0x0B, 29}};
    for (const auto& c : cases) board->bad[sim::D64Image::sector_index(18, c.sector)] = c.job;
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    for (const auto& c : cases) EXPECT_EQ(r.codes[c.sector], c.dos) << "sector " << c.sector;
    EXPECT_EQ(r.codes[0], 0);
}

// The PC stops for a while at random moments between its accesses: nothing
// may be lost, shifted or doubled. (A stop longer than the drive code's
// silence limit, about 0.9 s, ends the drive code: that is a restart.)
TEST_F(FastReadTest, StallsAtRandomMomentsChangeNothing) {
    sim::MachineConfig config;
    std::mt19937 rng(7);
    sim::Nanos at = 0;
    for (int i = 0; i < 40; i++) {
        at += sim::Nanos(1'000'000 + rng() % 60'000'000);
        const sim::Nanos length = sim::Nanos(5'000 + rng() % (i % 4 == 0 ? 400'000'000 : 300'000));
        config.stalls.push_back({at, length});
        at += length;
    }
    std::sort(config.stalls.begin(), config.stalls.end(),
              [](const sim::Stall& a, const sim::Stall& b) { return a.at < b.at; });
    start_board(config);
    const auto list = track_list(1, 1);
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    expect_sectors(list, r);
}

TEST_F(FastReadTest, ADriveSwitchedOffIsReportedLostNotRead) {
    start_board();
    const auto list = track_list(1, 2);
    board->job_ms = 40;
    pc().bus().schedule(pc().bus().now() + 300'000'000, [this] { board->power_off(); });
    const ReadRun r = read(list);
    EXPECT_EQ(r.result, FR_LOST);
}

}  // namespace
