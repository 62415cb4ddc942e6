// The drive code's upload in two stages on the simulated 1541: the loader
// by M-W (read back with M-R), the other parts through it over the lines.
// What the loader refuses; a glitch in the load, a PC that stalls, dies or
// is stopped in the middle of it: nothing runs unless every part came
// whole, and the drive ends in its DOS or running the code.
#include "kdisk/fast/upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "drivecode/fastread_code.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/loader_link.h"
#include "platform/platform.h"
#include "testkit/loader_noise.h"
#include "testkit/sim_pc.h"
#include "tests/fast_read/raw_read_switch.h"

namespace {

constexpr sim::Nanos ms = 1'000'000, us = 1'000;

struct Part {
    const char* name;
    std::uint16_t at;
    const std::uint8_t* bytes;
    std::size_t size;
    bool raw;  // uploaded only for the raw read
};
const Part parts[] = {
    {"resident", FASTREAD_MAIN_ADDRESS, fastread_main_code, sizeof fastread_main_code, false},
    {"raw", FASTREAD_RAW_ADDRESS, fastread_raw_code, sizeof fastread_raw_code, true},
    {"raw loops", FASTREAD_LOW_ADDRESS, fastread_low_code, sizeof fastread_low_code, true},
    {"start-up", FASTREAD_START_ADDRESS, fastread_start_code, sizeof fastread_start_code, false},
};

// The start-up sets `last` ($97) to $FF: a marker there shows it never ran.
constexpr std::uint16_t START_UP_MARK = 0x97;
constexpr std::uint8_t NOT_STARTED = 0x5A;

// A PC and a drive with the demo disk.
struct LoadDesk {
    explicit LoadDesk(const sim::MachineConfig& config = {})
        : pc(config), dos(sim::make_drive_dos(sim::make_demo_disk())) {
        dos->mechanics().power_on();
        power = std::make_unique<sim::DrivePower>(pc.bus(), *dos, sim::DriveConfig{});
        EXPECT_EQ(bus_init(1, 1), 0x37A);
    }
    // The drive's memory: the board's RAM while code runs (the DOS holds
    // its pages in its own structures meanwhile), else as M-R reads it.
    std::uint8_t ram(std::uint16_t at) {
        return running() ? dos->board().ram()[at] : dos->memory(at, pc.machine().now());
    }
    bool ram_holds(std::uint16_t at, const std::uint8_t* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; i++)
            if (ram(std::uint16_t(at + i)) != bytes[i]) return false;
        return true;
    }
    std::vector<std::uint8_t> page(std::uint16_t at) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 256; i++) bytes.push_back(ram(std::uint16_t(at + i)));
        return bytes;
    }
    // The loader started, its "ready" seen, and the PC's side of the link
    // set for its bytes.
    bool start_loader() {
        const int16_t executed = fu_execute_loader(8);
        EXPECT_EQ(executed, FU_OK);
        if (executed != FU_OK) return false;
        ft_begin();
        const int16_t ready = ll_wait_ready();
        EXPECT_EQ(ready, LL_OK);
        if (ready != LL_OK) return false;
        ll_begin();
        return true;
    }
    bool running() {
        pc.settle();
        return dos->board().running();
    }
    std::string status() {
        char text[81];
        bus_set_status(BUS_OK);
        read_drive_status(8, text, sizeof text);
        return text;
    }
    // The disk known, the loader in place, and a mark for the start-up.
    void prepare() {
        send_drive_command(8, "I0");
        const std::uint8_t mark = NOT_STARTED;
        ASSERT_EQ(fu_write_checked(8, START_UP_MARK, &mark, 1), FU_OK);
        ASSERT_EQ(fast_upload(8), FU_OK);
    }
    // A fast read of track 18 as kdisk makes it; true if every sector is the disk's.
    bool read_track_18(fs_stats& stats, int16_t expect = FS_OK) {
        std::vector<fr_sector> list;
        for (int s = 0; s < 19; s++) list.push_back({18, uint8_t(s)});
        std::vector<std::uint8_t> data(list.size() * 256), codes(list.size(), FR_PENDING);
        const int16_t r = fast_read_list(8, list.data(), uint16_t(list.size()), data.data(),
                                         codes.data(), &stats);
        EXPECT_EQ(r, expect);
        for (std::size_t i = 0; i < list.size(); i++) {
            const auto want = dos->image().sector(18, int(i));
            if (codes[i] != 0 || !std::equal(want.begin(), want.end(), data.begin() + i * 256))
                return false;
        }
        return true;
    }

    test::SimPc pc;
    std::unique_ptr<sim::Dos1541> dos;
    std::unique_ptr<sim::DrivePower> power;
};

// Where the parts go over the lines on an undisturbed desk (from the
// loader's M-E to the start-up's "ready"): the simulation is
// deterministic, so a desk made the same way passes the same moments.
struct Window {
    sim::Nanos begin, end;
};
Window load_window() {
    LoadDesk d;
    send_drive_command(8, "I0");
    EXPECT_EQ(fast_upload(8), FU_OK);
    EXPECT_EQ(fu_execute_loader(8), FU_OK);
    const sim::Nanos begin = d.pc.machine().now();
    EXPECT_EQ(fu_load(), FU_OK);
    return {begin, d.pc.machine().now()};
}

TEST(Upload, TheLoaderByMemoryWriteThenThePartsThroughIt) {
    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw ? "raw read on" : "job queue only");
        const RawReadSwitch raw_read(raw);
        LoadDesk d;
        send_drive_command(8, "I0");
        ASSERT_EQ(fast_upload(8), FU_OK);
        EXPECT_TRUE(d.ram_holds(FASTREAD_LOADER_ADDRESS, fastread_loader_code,
                                sizeof fastread_loader_code));
        EXPECT_FALSE(d.running()) << "nothing runs before M-E";
        ASSERT_EQ(fast_start(8), FU_OK);
        for (const Part& p : parts) {
            EXPECT_EQ(d.ram_holds(p.at, p.bytes, p.size), raw || !p.raw) << p.name;
        }
        EXPECT_TRUE(d.running());
        ft_begin();
        EXPECT_EQ(ft_stop(), FT_OK);
        ft_end();
        EXPECT_EQ(d.status(), "00, OK,00,00");
        EXPECT_FALSE(d.running());
    }
}

// What the loader takes for a fault: it goes back to the DOS at once,
// stores nothing outside pages 1-6, and starts nothing.
TEST(Upload, TheLoaderRefusesAWrongCheckOrAPlaceOutsideItsPages) {
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* name;
        std::uint8_t head[3];  // address high, low, count
        bool spoil_head;
        bool spoil_block;
    } cases[] = {
        {"a header's check wrong", {0x04, 0x00, 8}, true, false},
        {"a block's check wrong", {0x04, 0x00, 8}, false, true},
        {"a block for the BAM's page", {0x07, 0x00, 8}, false, false},
        {"a block for zero page", {0x00, 0x97, 1}, false, false},
        {"the end with a jump into zero page", {0x00, 0x00, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadDesk d;
        d.prepare();
        const std::vector<std::uint8_t> bam = d.page(0x0700);
        ASSERT_TRUE(d.start_loader());
        ll_send(c.head, 3);
        ll_check(c.spoil_head);
        if (!c.spoil_head && c.head[2] && c.head[0] >= 1 && c.head[0] <= 6) {
            ll_send(eight, c.head[2]);
            ll_check(c.spoil_block);
        }
        EXPECT_EQ(ll_wait_ready(), LL_GONE);
        ft_end();
        EXPECT_FALSE(d.running()) << "back in the DOS";
        EXPECT_EQ(d.status(), "00, OK,00,00");
        EXPECT_EQ(d.page(0x0700), bam);
        EXPECT_EQ(d.ram(START_UP_MARK), NOT_STARTED) << "the start-up never ran";
    }
}

// A PC that stops sending: the loader gives up after its silence limit,
// 0.91-0.92 s after the last edge, and the DOS answers.
TEST(Upload, TheLoaderGivesUpAfterItsSilenceLimit) {
    LoadDesk d;
    d.prepare();
    ASSERT_TRUE(d.start_loader());
    const std::uint8_t half[2] = {0x04, 0x00};
    ll_send(half, 2);
    ft_end();
    const sim::Nanos last_edge = d.pc.machine().now();
    d.pc.machine().advance(last_edge + 900 * ms - d.pc.machine().now());
    EXPECT_TRUE(d.running()) << "still waiting at 0.9 s";
    d.pc.machine().advance(30 * ms);
    EXPECT_FALSE(d.running()) << "gone by 0.93 s";
    EXPECT_EQ(d.status(), "00, OK,00,00");
    EXPECT_EQ(d.ram(START_UP_MARK), NOT_STARTED);
}

// A glitch on DATA in the middle of the load: the check finds it, the
// load is tried once more and the read goes on.
TEST(Upload, AGlitchInTheLoadCostsOneMoreLoad) {
    const Window w = load_window();
    LoadDesk d;
    const int source = d.pc.bus().add_source();
    const sim::Nanos middle = (w.begin + w.end) / 2;
    d.pc.bus().schedule(middle, [&] { d.pc.bus().pull(source, sim::Line::data, true); });
    d.pc.bus().schedule(middle + 600 * us,
                        [&] { d.pc.bus().pull(source, sim::Line::data, false); });
    fs_stats stats{};
    EXPECT_TRUE(d.read_track_18(stats));
    EXPECT_EQ(stats.reloads, 1);
    EXPECT_EQ(stats.restarts, 0);
    EXPECT_EQ(d.status(), "00, OK,00,00");
    EXPECT_FALSE(d.running());
}

// Every load glitched: no fast read, the drive left in its DOS, and the
// code never started with a wrong byte.
TEST(Upload, ALoadGlitchedTwiceIsAnUploadThatFailed) {
    LoadDesk d;
    d.prepare();
    test::LoaderNoise noise(d.pc.bus(), *d.dos);
    fs_stats stats{};
    EXPECT_FALSE(d.read_track_18(stats, FS_UPLOAD_FAILED));
    EXPECT_EQ(noise.hits(), 2);
    EXPECT_EQ(stats.reloads, 1);
    EXPECT_FALSE(bus_failed(bus_status())) << "no bus failure: the standard read can go on";
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.ram(START_UP_MARK), NOT_STARTED) << "the start-up never ran";
    EXPECT_EQ(d.status(), "00, OK,00,00");
}

// The PC stops for a while at moments of the load (5 us to 0.8 s, each
// shorter than the loader's silence limit): every edge is the PC's, so
// nothing is lost or shifted.
TEST(Upload, StallsOfThePcInTheLoadChangeNothing) {
    const Window w = load_window();
    sim::MachineConfig config;
    sim::Nanos at = w.begin + 2 * ms;
    for (int i = 0; i < 24; i++) {
        const sim::Nanos length = i == 5 ? 800 * ms : sim::Nanos(5 * us + (i * 7919 % 300) * ms);
        config.stalls.push_back({at, length});
        at += length + sim::Nanos(1 + i * 13 % 20) * ms;
    }
    LoadDesk d(config);
    send_drive_command(8, "I0");
    ASSERT_EQ(fast_upload(8), FU_OK);
    ASSERT_LT(d.pc.machine().now(), w.begin) << "the stalls come after M-E";
    ASSERT_EQ(fast_start(8), FU_OK);
    ASSERT_GT(d.pc.machine().now(), config.stalls.back().at) << "every stall in the load";
    for (const Part& p : parts) EXPECT_TRUE(d.ram_holds(p.at, p.bytes, p.size)) << p.name;
    ft_begin();
    EXPECT_EQ(ft_stop(), FT_OK);
    ft_end();
    EXPECT_EQ(d.status(), "00, OK,00,00");
}

// A stall past the silence limit: the loader has gone back to the DOS
// when the PC goes on; the load is tried once more.
TEST(Upload, AStallPastTheSilenceLimitCostsOneMoreLoad) {
    const Window w = load_window();
    sim::MachineConfig config;
    config.stalls.push_back({(w.begin + w.end) / 2, 2'000 * ms});
    LoadDesk d(config);
    fs_stats stats{};
    EXPECT_TRUE(d.read_track_18(stats));
    EXPECT_EQ(stats.reloads, 1);
    EXPECT_EQ(d.status(), "00, OK,00,00");
}

// A PC that dies in the middle of a block (no more edges, ATN left as it
// was): the next program's read gets the drive back without a power cycle.
TEST(Upload, AfterAPcThatDiedInTheLoadTheNextReadWorks) {
    for (bool atn_left_pulled : {false, true}) {
        SCOPED_TRACE(atn_left_pulled ? "ATN left pulled" : "lines released");
        LoadDesk d;
        d.prepare();
        ASSERT_TRUE(d.start_loader());
        ASSERT_EQ(ll_block(FASTREAD_MAIN_ADDRESS, fastread_main_code, 64), LL_OK);
        const std::uint8_t head[3] = {uint8_t(FASTREAD_RAW_ADDRESS >> 8),
                                      uint8_t(FASTREAD_RAW_ADDRESS), 40};
        ll_send(head, 3);
        ll_check(false);
        ll_send(fastread_raw_code, atn_left_pulled ? 9 : 10);
        if (atn_left_pulled) {
            port_out(control_port, uint8_t(control_shadow | atn_mask));
        }
        ft_end();
        port_state = PORT_UNTESTED;
        d.pc.machine().advance(10 * ms);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        ASSERT_TRUE(d.running()) << "the loader still waits";

        fs_stats stats{};
        EXPECT_TRUE(d.read_track_18(stats));
        EXPECT_EQ(d.status(), "00, OK,00,00");
        EXPECT_FALSE(d.running());
    }
}

// A stop asked for while the parts go over the lines: the read ends at
// once, and the drive is in its DOS, answering, when it has.
TEST(Upload, AStopInTheLoadLeavesTheDriveIdle) {
    const Window w = load_window();
    const struct {
        const char* name;
        sim::Nanos at;
    } moments[] = {
        {"before the loader's ready", w.begin + 100 * us},
        {"in the middle", (w.begin + w.end) / 2},
        {"in the last block", w.end - 3 * ms},
        {"as the start-up shows ready", w.end - 20 * us},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        sim::MachineConfig config;
        config.stop_at = m.at;
        LoadDesk d(config);
        fs_stats stats{};
        EXPECT_EQ(fs_begin(8, &stats), FS_STOPPED);
        EXPECT_LT(d.pc.machine().now() - m.at, 40 * ms);
        EXPECT_FALSE(test::SimPc::pc_pulls_atn() || test::SimPc::pc_pulls_clk() ||
                     test::SimPc::pc_pulls_data());
        d.pc.machine().request_stop_at(sim::never);
        d.pc.machine().advance(1 * ms);
        EXPECT_FALSE(d.running()) << "back in the DOS";
        EXPECT_EQ(d.status(), "00, OK,00,00");
    }
}

}  // namespace
