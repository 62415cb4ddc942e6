// Ctrl-C at a thousand moments of a read, in virtual time, for each way of
// reading. With --standard the first eight seconds hold the drive's
// preparation, good sectors (command, job, message, buffer), a checksum
// error with its retries' waits and a sector without sync; the fast read's
// hold the drive's identity, the disk's check, the drive code's upload and
// start, and its first track (frames, job waits, the same two bad sectors).
// Each run ends within 100 ms of its moment with status 4,
// the lines released, the keyboard on, and no file but the older image,
// unchanged.
#include <gtest/gtest.h>

#include <random>

#include "drive/disk/demo_disk.h"
#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

constexpr int moments = 1000;
constexpr int shards = 8;
constexpr sim::Nanos window = 8 * second;

// A shard of the moments, and the way of reading.
class InterruptedRead : public ::testing::TestWithParam<std::tuple<int, bool>> {
  protected:
    static void SetUpTestSuite() {
        disk_dir_ = new reference::TempDir;
        sim::D64Image image = sim::make_demo_disk();
        image.set_error_byte(1, 2, 0x05);
        image.set_error_byte(1, 5, 0x03);
        disk_path_ = (disk_dir_->path / "disk.d64").string();
        ASSERT_TRUE(image.save(disk_path_));
    }
    static void TearDownTestSuite() { delete disk_dir_; }

    static reference::TempDir* disk_dir_;
    static std::string disk_path_;
};
reference::TempDir* InterruptedRead::disk_dir_ = nullptr;
std::string InterruptedRead::disk_path_;

TEST_P(InterruptedRead, EndsCleanlyWithin100msOfTheMoment) {
    const auto [shard, standard] = GetParam();
    std::mt19937_64 draw(0x51C1'2026u + std::uint64_t(shard) + (standard ? 0 : 0x100));
    const std::vector<std::uint8_t> older(1000, 0xA5);
    kdisk_options options = plain_options();
    options.standard = standard;
    for (int run = shard; run < moments; run += shards) {
        ReadDesk desk(test::options_with_disk(disk_path_));
        reference::write_file(desk.image_path(), older);
        const sim::Nanos moment = desk.machine().now() + draw() % window;
        desk.machine().request_stop_at(moment);
        const ReadRun r = desk.read(options);
        SCOPED_TRACE("run " + std::to_string(run) + ", Ctrl-C at " + std::to_string(moment) +
                     " ns:\n" + r.text);
        ASSERT_EQ(r.status, 4);
        ASSERT_LE(r.ended_at - moment, 100 * ms);
        ASSERT_TRUE(desk.lines_released_keyboard_on());
        ASSERT_EQ(r.files, std::vector<std::string>{"image.d64"});
        ASSERT_EQ(r.image, older);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, InterruptedRead,
                         ::testing::Combine(::testing::Range(0, shards), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param) ? "standard" : "fast") +
                                    std::to_string(std::get<0>(info.param));
                         });

}  // namespace
