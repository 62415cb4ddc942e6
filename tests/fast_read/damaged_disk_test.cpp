// A damaged disk read fast and read the standard way (U1 into a "#"
// buffer, the drive's message, the buffer's bytes): the same error number
// for every sector and the same bytes for every sector that reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "kdisk/fast/fast_session.h"
#include "testkit/sim_pc.h"

namespace {

struct Damage {
    int track, sector;
    std::uint8_t error_byte;  // as a D64's error block holds it
};
// Header not found, data block ID, data checksum, header checksum, ID.
const Damage damage[] = {{1, 3, 0x02}, {1, 10, 0x04}, {2, 7, 0x05}, {2, 15, 0x09}, {3, 0, 0x0B}};

struct Read {
    std::vector<int> codes;
    std::vector<std::uint8_t> data;  // 256 bytes a sector, those that read
};

std::vector<fr_sector> tracks_1_to_3() {
    std::vector<fr_sector> list;
    for (int t = 1; t <= 3; t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++)
            list.push_back({uint8_t(t), uint8_t(s)});
    }
    return list;
}

class DamagedDiskTest : public ::testing::Test {
  protected:
    DamagedDiskTest() {
        sim::D64Image disk = sim::make_demo_disk();
        for (const Damage& d : damage) disk.set_error_byte(d.track, d.sector, d.error_byte);
        dos = sim::make_drive_dos(std::move(disk));
        dos->mechanics().power_on();
        power = std::make_unique<sim::DrivePower>(pc.bus(), *dos, sim::DriveConfig{});
    }
    void SetUp() override { ASSERT_EQ(bus_init(1, 1), 0x37A); }

    // The drive's message; a drive still searching for a header does not
    // answer yet, so it is asked again.
    int message_code() {
        for (int tries = 0; tries < 20; tries++) {
            bus_set_status(BUS_OK);
            const int code = try_message_code();
            if (code >= 0) return code;
        }
        ADD_FAILURE() << "no message";
        return -1;
    }
    int try_message_code() {
        bus_talk(8);
        bus_talk_secondary(0x6F);
        std::string text;
        while (!bus_failed(bus_status())) {
            text += char(bus_receive_byte());
            if (bus_status() == BUS_EOI) break;
        }
        bus_untalk();
        return text.size() >= 2 && text.back() == '\r' ? (text[0] - '0') * 10 + (text[1] - '0')
                                                       : -1;
    }
    Read standard(const std::vector<fr_sector>& list) {
        Read r;
        r.data.assign(list.size() * 256, 0);
        uint8_t command = 15, buffer = 5;
        file_open(15, 8, &command, "I0");
        file_open(5, 8, &buffer, "#");
        EXPECT_EQ(bus_status(), BUS_OK);
        for (std::size_t i = 0; i < list.size(); i++) {
            char text[32];
            const int n =
                std::snprintf(text, sizeof text, "U1 5 0 %d %d", list[i].track, list[i].sector);
            file_write(15, reinterpret_cast<const uint8_t*>(text), uint16_t(n));
            r.codes.push_back(message_code());
            if (r.codes.back() != 0) continue;
            file_read(5, r.data.data() + i * 256, 256);
            bus_untalk();
        }
        file_close(5);
        file_close(15);
        return r;
    }
    Read fast(const std::vector<fr_sector>& list) {
        Read r;
        r.data.assign(list.size() * 256, 0);
        std::vector<std::uint8_t> codes(list.size(), FR_PENDING);
        fs_stats stats{};
        EXPECT_EQ(fast_read_list(8, list.data(), uint16_t(list.size()), r.data.data(), codes.data(),
                                 &stats),
                  FS_OK);
        for (std::size_t i = 0; i < list.size(); i++) {
            r.codes.push_back(codes[i]);
            if (codes[i] != 0) std::fill_n(r.data.begin() + i * 256, 256, 0);
        }
        return r;
    }

    test::SimPc pc;
    std::unique_ptr<sim::Dos1541> dos;
    std::unique_ptr<sim::DrivePower> power;
};

TEST_F(DamagedDiskTest, FastAndStandardGiveTheSameCodesAndBytes) {
    const auto list = tracks_1_to_3();
    const Read s = standard(list);
    const Read f = fast(list);
    EXPECT_EQ(f.codes, s.codes);
    EXPECT_EQ(f.data, s.data);
    int damaged = 0;
    for (int code : s.codes) damaged += code != 0;
    EXPECT_EQ(damaged, int(std::size(damage))) << "every damaged sector shows";
}

}  // namespace
