// A drive that stood idle: motor stopped, head on some far track. Its first
// job (spin-up, head travel, the BAM and the directory) takes seconds, and
// the next LISTEN or TALK waits for it in the paced wait for "ready for
// data". That wait is bounded by the calibrated time-out count, about 3.5 s
// on every PC, so the job must fit whatever a port access costs.
#include <gtest/gtest.h>

#include <vector>

#include "drive/disk/d64_writer.h"
#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

namespace {

using test::close_channel;
using test::open_channel;
using test::read_channel;
using test::SimDesk;

std::vector<std::uint8_t> pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; i++) data[i] = std::uint8_t(i * 7 + seed);
    return data;
}

// "FIRST" on track 1 and "LAST" on track 35: the writer places a file on the
// free track nearest the directory, so the others are taken first.
const std::string& far_files_disk() {
    static reference::TempDir dir;
    static const std::string path = [] {
        sim::D64Writer w("FAR FILES", "FF");
        auto fill = [&](int track) {
            for (int s = 0; s < sim::D64Image::sectors_in_track(track); s++) w.allocate(track, s);
        };
        for (int t = 2; t <= 34; t++) {
            if (t != 18) fill(t);
        }
        const auto first = w.add_file("FIRST", sim::file_prg, pattern(300, 1));
        fill(1);
        const auto last = w.add_file("LAST", sim::file_prg, pattern(300, 2));
        EXPECT_TRUE(first && first->track == 1);
        EXPECT_TRUE(last && last->track == 35);
        const std::string p = (dir.path / "far.d64").string();
        reference::write_file(p, w.image().file_bytes());
        return p;
    }();
    return path;
}

struct Cold {
    sim::Nanos io_ns;
    int head;
};

void PrintTo(const Cold& c, std::ostream* os) {
    *os << c.io_ns << " ns an access, head on track " << c.head;
}

class ColdDrive : public ::testing::TestWithParam<Cold> {
  protected:
    sim::SimOptions options() const {
        sim::SimOptions o = test::options_with_disk(far_files_disk());
        o.machine.io_ns = GetParam().io_ns;
        o.head_at_track = GetParam().head;
        return o;
    }
};

TEST_P(ColdDrive, DirectoryOpenAndTalkSucceed) {
    SimDesk desk(options());
    ASSERT_EQ(bus_init(1, 1), 0x37A);
    const sim::Nanos start = desk.machine().now();
    ASSERT_EQ(open_channel(8, 0, "$"), BUS_OK);
    const auto listing = read_channel(8, 0xF0);
    EXPECT_EQ(listing.status, BUS_EOI);
    EXPECT_GT(listing.bytes.size(), 64u);
    EXPECT_EQ(close_channel(8, 0), BUS_OK);
    // Spin-up and head travel: longer than the 16-bit pass counter allowed.
    EXPECT_GT(desk.machine().now() - start, 1'200'000'000u);
}

TEST_P(ColdDrive, FilesOnTheOuterAndInnerTracksOpenAndTalk) {
    struct File {
        const char* name;
        int seed;
    };
    for (File f : {File{"0:FIRST", 1}, File{"0:LAST", 2}}) {
        SimDesk desk(options());
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        ASSERT_EQ(open_channel(8, 2, f.name), BUS_OK) << f.name;
        const auto file = read_channel(8, 0x62);
        EXPECT_EQ(file.status, BUS_EOI) << f.name;
        EXPECT_EQ(file.bytes, pattern(300, f.seed)) << f.name;
        EXPECT_EQ(close_channel(8, 2), BUS_OK) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AccessCosts, ColdDrive,
                         ::testing::Values(Cold{300, 1}, Cold{300, 35}, Cold{500, 1}, Cold{500, 35},
                                           Cold{1000, 1}, Cold{1000, 35}, Cold{2000, 1},
                                           Cold{2000, 35}),
                         [](const ::testing::TestParamInfo<Cold>& info) {
                             return std::to_string(info.param.io_ns) + "ns_head_on_" +
                                    std::to_string(info.param.head);
                         });

}  // namespace
