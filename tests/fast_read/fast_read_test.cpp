// kdisk's drive code on the simulated 1541 itself: uploaded (the loader
// through the command channel and checked, started with M-E, the rest
// through the loader; tests/fast_read/upload_test.cpp), read from over the bus
// whatever the PC does between its edges, stopped, and the drive's DOS
// answering again.
#include "kdisk/fast/fast_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "drivecode/fastread_code.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/gcr_sector.h"
#include "kdisk/fast/upload.h"
#include "testkit/fast_code_start.h"
#include "testkit/sim_pc.h"
#include "tests/fast_read/raw_read_switch.h"

namespace {

constexpr sim::Nanos ms = 1'000'000;

struct ReadRun {
    int16_t result = -1;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> codes;
    uint16_t resends = 0;
};

class DeskFastReadTest : public ::testing::Test {
  protected:
    explicit DeskFastReadTest(const sim::MachineConfig& config = {})
        : pc(config), dos(sim::make_drive_dos(sim::make_demo_disk())) {
        dos->mechanics().power_on();
        power = std::make_unique<sim::DrivePower>(pc.bus(), *dos, sim::DriveConfig{});
    }
    void SetUp() override { ASSERT_EQ(bus_init(1, 1), 0x37A); }

    std::string status() {
        char text[81];
        read_drive_status(8, text, sizeof text);
        return text;
    }
    // The drive's memory as M-R would read it now.
    bool ram_holds(std::uint16_t at, const std::uint8_t* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; i++)
            if (dos->memory(std::uint16_t(at + i), pc.machine().now()) != bytes[i]) return false;
        return true;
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
    // I0, the code uploaded and started, and its first "ready".
    bool start_code() { return test::start_fast_code(8); }
    ReadRun read(const std::vector<fr_sector>& list) {
        ReadRun r;
        r.data.assign(list.size() * 256, 0xEE);
        r.codes.assign(list.size(), FR_PENDING);
        if (!start_code()) return r;
        if (on_ready) on_ready();
        r.result = fast_read_sectors(list.data(), uint16_t(list.size()), r.data.data(),
                                     r.codes.data(), &r.resends);
        return r;
    }
    void expect_sectors(const std::vector<fr_sector>& list, const ReadRun& r) {
        for (std::size_t i = 0; i < list.size(); i++) {
            const auto want = dos->image().sector(list[i].track, list[i].sector);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), r.data.begin() + i * 256))
                << "track " << int(list[i].track) << " sector " << int(list[i].sector);
        }
    }

    std::function<void()> on_ready;  // once the drive code shows it is ready
    test::SimPc pc;
    std::unique_ptr<sim::Dos1541> dos;
    std::unique_ptr<sim::DrivePower> power;
};

// What the drive does not keep is found before anything runs: memory past
// the RAM takes no M-W and reads back as 0.
TEST_F(DeskFastReadTest, ABytePieceTheDriveDidNotKeepIsAMismatch) {
    const std::uint8_t bytes[4] = {0xA9, 0x01, 0x60, 0xEA};
    EXPECT_EQ(fu_write_checked(8, 0x0700, bytes, 4), FU_OK);
    EXPECT_EQ(fu_write_checked(8, 0x0900, bytes, 4), FU_MISMATCH);
    EXPECT_EQ(fu_write_checked(8, 0x07FE, bytes, 4), FU_MISMATCH) << "half of it past the RAM";
    EXPECT_EQ(fu_write_checked(8, 0x0700, bytes, 0), FU_MISMATCH) << "M-W of 0 writes a byte";
    EXPECT_EQ(fu_write_checked(8, 0x0700, bytes, FU_PIECE + 1), FU_MISMATCH);
}

TEST_F(DeskFastReadTest, AnUploadToNoDriveFailsOnTheBus) {
    power->switch_off_at(pc.machine().now());
    EXPECT_EQ(fast_upload(8), FU_BUS_FAILED);
    EXPECT_TRUE(bus_failed(bus_status()));
}

TEST_F(DeskFastReadTest, ReadsSectorsThenStopsAndTheDosAnswersWithin100Ms) {
    const auto list = track_list(17, 18);
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    expect_sectors(list, r);
    EXPECT_EQ(r.codes, std::vector<std::uint8_t>(list.size(), 0));
    EXPECT_EQ(r.resends, 0);

    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    const sim::Nanos stopped = pc.machine().now();
    EXPECT_EQ(status(), "00, OK,00,00");
    EXPECT_LT(pc.machine().now() - stopped, 100 * ms);
    EXPECT_FALSE(dos->board().running());
    pc.settle();
    EXPECT_TRUE(pc.bus().high(sim::Line::clk)) << "CLK left pulled";
    EXPECT_EQ(dos->board().ram()[0x7C], 0) << "an ATN left pending for the DOS";
}

// A T/S no disk has would be a job that never ends: it is answered 66
// without being asked for, and the rest of the list reads; a list in any
// order reads whole.
TEST_F(DeskFastReadTest, ASectorNoDiskHasIsIllegalAndTheRestReads) {
    const std::vector<fr_sector> list = {{2, 5},   {1, 21}, {41, 0},  {0, 3},
                                         {18, 19}, {1, 20}, {36, 17}, {1, 0}};
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    EXPECT_EQ(r.codes, (std::vector<std::uint8_t>{0, 66, 66, 66, 66, 0, 66, 0}));
    for (std::size_t i : {0u, 5u, 7u}) {
        const auto want = dos->image().sector(list[i].track, list[i].sector);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), r.data.begin() + i * 256)) << i;
    }
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    EXPECT_EQ(status(), "00, OK,00,00");
}

TEST_F(DeskFastReadTest, ErrorsOfTheJobsArriveAsTheDrivesNumbers) {
    const struct {
        int sector;
        std::uint8_t job;
        std::uint8_t dos;
    } cases[] = {{2, 0x02, 20},  {5, 0x03, 21},  {9, 0x04, 22},
                 {11, 0x05, 23}, {14, 0x09, 27}, {17, 0x0B, 29}};
    std::map<int, std::uint8_t> bad;
    for (const auto& c : cases) bad[c.sector] = c.job;
    const auto code = [bad](int track, int sector) -> std::uint8_t {
        const auto it = bad.find(sector);
        return track == 18 && it != bad.end() ? it->second : 0x01;
    };
    dos->board().set_read_code(code);
    dos->board().set_surface_code(code);
    const auto list = track_list(18, 18);
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw read" : "job queue");
        const RawReadSwitch raw_read(raw);
        const ReadRun r = read(list);
        ASSERT_EQ(r.result, FR_OK);
        for (const auto& c : cases) EXPECT_EQ(r.codes[c.sector], c.dos) << "sector " << c.sector;
        EXPECT_EQ(r.codes[0], 0);
        EXPECT_EQ(r.codes[1], 0);
        if (raw) {
            EXPECT_EQ(fr_raw_count.taken, list.size() - std::size(cases));
        }
        EXPECT_EQ(ft_stop(), FT_OK);
        ft_end();
    }
}

// The raw read: every zone's sectors straight off the surface, decoded on
// the PC, none left to the job queue; then stopped, the DOS answers.
TEST_F(DeskFastReadTest, RawReadTakesEveryZonesSectorsAndStops) {
    std::vector<fr_sector> list;
    for (auto [first, last] : {std::pair{17, 18}, {24, 25}, {30, 31}, {35, 35}}) {
        const auto part = track_list(first, last);
        list.insert(list.end(), part.begin(), part.end());
    }
    const RawReadSwitch raw(true);
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    expect_sectors(list, r);
    EXPECT_EQ(r.codes, std::vector<std::uint8_t>(list.size(), 0));
    EXPECT_EQ(fr_raw_count.taken, list.size());
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    EXPECT_EQ(status(), "00, OK,00,00");
    pc.settle();
    EXPECT_TRUE(pc.bus().high(sim::Line::clk)) << "CLK left pulled";
}

// A track read asked for one sector more than the track has: each of its
// sectors comes once, then the drive gives up on the one more after its
// limit (a revolution and more) and answers the next request.
TEST_F(DeskFastReadTest, ATrackReadOfMoreSectorsThanThereAreEndsMissedInBoundedTime) {
    const RawReadSwitch raw(true);
    ASSERT_TRUE(start_code());
    ft_frame frame;
    std::set<int> seen;
    ASSERT_EQ(ft_exchange(FT_OP_TRACK, 5, 22, &frame), FT_OK);
    for (int f = 0; f < 21; f++) {
        if (f > 0) {
            ASSERT_EQ(ft_next_frame(&frame), FT_OK);
        }
        ASSERT_EQ(frame.kind, FT_KIND_RAW) << f;
        uint8_t header[10];
        std::copy(std::begin(frame.raw_head), std::end(frame.raw_head), header);
        header[8] = header[9] = 0x55;
        seen.insert(gs_header_sector(header));
    }
    EXPECT_EQ(seen.size(), 21u) << "each sector once";
    const sim::Nanos asked = pc.machine().now();
    ASSERT_EQ(ft_next_frame(&frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_MISSED);
    EXPECT_GT(pc.machine().now() - asked, 200 * ms);
    EXPECT_LT(pc.machine().now() - asked, 400 * ms);
    ASSERT_EQ(ft_exchange(FT_OP_QUEUE_SEND, 5, 3, &frame), FT_OK);
    EXPECT_EQ(frame.kind, FT_KIND_SECTOR);
    EXPECT_EQ(frame.result, 0x01);
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
}

TEST_F(DeskFastReadTest, ADriveSwitchedOffIsReportedLostNotRead) {
    const auto list = track_list(1, 2);
    on_ready = [this] { power->switch_off_at(pc.machine().now() + 300 * ms); };
    const ReadRun r = read(list);
    EXPECT_EQ(r.result, FR_LOST);
}

// The PC stops for a while at random moments between its accesses: nothing
// may be lost, shifted or doubled. (A stop longer than the drive code's
// silence limit, about 0.9 s, ends the drive code: that is a restart.)
sim::MachineConfig random_stalls() {
    sim::MachineConfig config;
    std::mt19937 rng(7);
    // After the upload (the loader by the driver's own path, then the parts
    // through it), which ends near 2.4 s.
    sim::Nanos at = 2'500 * ms;
    for (int i = 0; i < 40; i++) {
        at += sim::Nanos(1 * ms + rng() % (60 * ms));
        const sim::Nanos length = sim::Nanos(5'000 + rng() % (i % 4 == 0 ? 400 * ms : 300'000));
        config.stalls.push_back({at, length});
        at += length;
    }
    return config;
}

class StalledFastReadTest : public DeskFastReadTest {
  protected:
    StalledFastReadTest() : DeskFastReadTest(random_stalls()) {}
};

// Whole reads as kdisk makes them: upload, read, stop, the DOS answering.
class SessionTest : public DeskFastReadTest {
  protected:
    explicit SessionTest(const sim::MachineConfig& config = {}) : DeskFastReadTest(config) {}
    ReadRun read_session(const std::vector<fr_sector>& list, fs_stats& stats) {
        ReadRun r;
        r.data.assign(list.size() * 256, 0xEE);
        r.codes.assign(list.size(), FR_PENDING);
        r.result = fast_read_list(8, list.data(), uint16_t(list.size()), r.data.data(),
                                  r.codes.data(), &stats);
        return r;
    }
    void expect_dos_answers() {
        EXPECT_EQ(status(), "00, OK,00,00");
        EXPECT_FALSE(dos->board().running());
    }
};

// Stalls longer than the drive code's silence limit: the drive code goes
// back to the DOS, the PC finds it gone, uploads it again and reads on.
sim::MachineConfig long_stalls() {
    sim::MachineConfig config;
    // Both inside the transfer: the drive code is ready near 2.4 s but busy
    // with its first seek and raw sector until near 3.2 s, so a stall from
    // 2.5 s to 4.5 s would end before its silence limit ran out; the second
    // comes after the first restart's upload (near 8 s).
    config.stalls.push_back({3'600 * ms, 2'000 * ms});
    config.stalls.push_back({10'000 * ms, 9'000 * ms});
    return config;
}

class LongStallTest : public SessionTest {
  protected:
    LongStallTest() : SessionTest(long_stalls()) {}
};

TEST_F(LongStallTest, ADriveCodeLostToAStallIsStartedAgainAndTheReadCarriesOn) {
    const auto list = track_list(1, 3);
    fs_stats stats{};
    const ReadRun r = read_session(list, stats);
    ASSERT_EQ(r.result, FS_OK);
    expect_sectors(list, r);
    EXPECT_EQ(r.codes, std::vector<std::uint8_t>(list.size(), 0));
    EXPECT_EQ(stats.restarts, 2);
    expect_dos_answers();
}

// A PC that dies in the middle of a transfer (no STOP): the next program's
// read gets the drive back without a power cycle.
TEST_F(SessionTest, AfterAPcThatDiedMidTransferTheNextReadWorks) {
    send_drive_command(8, "I0");
    ASSERT_EQ(fast_upload(8), FU_OK);
    ASSERT_EQ(fast_start(8), FU_OK);
    ft_begin();
    ASSERT_EQ(ft_wait_ready(), FT_OK);
    ft_frame frame;
    ASSERT_EQ(ft_exchange(FT_OP_QUEUE_SEND, 18, 0, &frame), FT_OK);
    ASSERT_EQ(ft_exchange(FT_OP_QUEUE, 18, 5, &frame), FT_OK);
    // Gone half way through a request's edges, ATN left pulled.
    port_state = PORT_UNTESTED;
    pc.machine().advance(10 * ms);
    ASSERT_EQ(bus_init(1, 1), 0x37A);

    const auto list = track_list(18, 18);
    fs_stats stats{};
    const ReadRun r = read_session(list, stats);
    ASSERT_EQ(r.result, FS_OK);
    expect_sectors(list, r);
    expect_dos_answers();
}

TEST_F(SessionTest, NoDriveIsAnUploadThatFailedAndNothingIsRead) {
    power->switch_off_at(pc.machine().now());
    fs_stats stats{};
    const ReadRun r = read_session(track_list(1, 1), stats);
    EXPECT_EQ(r.result, FS_UPLOAD_FAILED);
    EXPECT_EQ(r.codes, std::vector<std::uint8_t>(r.codes.size(), FR_PENDING));
}

// Tracks 36 to 40 of a 40-track disk, which the DOS's block commands
// refuse, come through the job queue as any other.
class FortyTrackTest : public SessionTest {
  protected:
    FortyTrackTest() {
        sim::D64Image disk(40);
        const sim::D64Image demo = sim::make_demo_disk();
        for (int t = 1; t <= 40; t++) {
            for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) {
                auto bytes = disk.sector(t, s);
                if (t <= 35) {
                    const auto from = demo.sector(t, s);
                    std::copy(from.begin(), from.end(), bytes.begin());
                } else {
                    for (std::size_t i = 0; i < bytes.size(); i++)
                        bytes[i] = std::uint8_t(t * 7 + s * 13 + i * 5);
                }
            }
        }
        power.reset();  // the drive of the 35-track disk goes first
        dos = sim::make_drive_dos(std::move(disk));
        dos->mechanics().power_on();
        power = std::make_unique<sim::DrivePower>(pc.bus(), *dos, sim::DriveConfig{});
    }
};

TEST_F(FortyTrackTest, TracksPast35ReadWhole) {
    const auto list = track_list(35, 40);
    fs_stats stats{};
    const ReadRun r = read_session(list, stats);
    ASSERT_EQ(r.result, FS_OK);
    expect_sectors(list, r);
    EXPECT_EQ(r.codes, std::vector<std::uint8_t>(list.size(), 0));
    expect_dos_answers();
}

TEST_F(StalledFastReadTest, StallsAtRandomMomentsChangeNothing) {
    const auto list = track_list(1, 1);
    const ReadRun r = read(list);
    ASSERT_EQ(r.result, FR_OK);
    expect_sectors(list, r);
    // A stall only makes a wait longer: no edge is ever read before the
    // drive has answered it, so no frame fails its sum.
    EXPECT_EQ(r.resends, 0);
}

}  // namespace
