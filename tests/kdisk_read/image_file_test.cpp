// Where the image goes: only a regular file (or nothing) is replaced, a
// link only when forced and then the link itself; an older image survives
// a read that stops; --keep-partial keeps what a stopped read has, under a
// name that says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "drive/disk/demo_disk.h"
#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

// Each case puts something other than a regular file at the image's name and expects status 1
// before any drive work. The last case shows that force does not extend to directories.
TEST(ImageName, OnlyARegularFileOrNothingIsTakenWithoutForce) {
    struct Case {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing. The first argument
        // is the image's name, the second a file outside the image's directory.
        void (*make)(const fs::path& at, const fs::path& elsewhere);
        bool force;
    };
    const Case cases[] = {
        {"a symbolic link",
         [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); },
         false},
        {"a dangling link",
         [](const fs::path& at, const fs::path& elsewhere) {
             // The second argument is itself a regular file, so a path below it cannot exist and
             // the link dangles.
             fs::create_symlink(elsewhere / "none", at);
         },
         false},
        {"a named pipe", [](const fs::path& at, const fs::path&) { mkfifo(at.c_str(), 0600); },
         false},
        {"a directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
         false},
        {"a directory, forced",
         [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, true},
    };
    for (const Case& c : cases) {
        ReadDesk desk{sim::SimOptions{}};
        reference::TempDir elsewhere;
        // Kept in a directory of its own, so that the listing of the image's directory shows
        // nothing but what the case and the read put there.
        const fs::path target = elsewhere.path / "precious";
        reference::write_file(target, {1, 2, 3});
        c.make(desk.image_path(), target);
        kdisk_options options = plain_options();
        options.force = c.force;
        // Bus traffic takes virtual time, so an unmoved clock shows that the refusal came first.
        const sim::Nanos before = desk.machine().now();
        const ReadRun r = desk.read(options);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.text;
        EXPECT_EQ(desk.machine().now(), before) << c.what << ": nothing is sent to the drive";
        EXPECT_EQ(reference::read_file(target), (std::vector<std::uint8_t>{1, 2, 3})) << c.what;
        EXPECT_EQ(r.files, std::vector<std::string>{"image.d64"}) << c.what;
        EXPECT_NE(r.text.find("read: "), std::string::npos) << c.what;
    }
}

TEST(ImageName, ForcedALinkIsReplacedNeverWhatItPointsAt) {
    ReadDesk desk{sim::SimOptions{}};
    reference::TempDir elsewhere;
    const fs::path target = elsewhere.path / "precious";
    reference::write_file(target, {1, 2, 3});
    fs::create_symlink(target, desk.image_path());
    kdisk_options options = plain_options();
    options.force = true;
    const ReadRun r = desk.read(options);
    EXPECT_EQ(r.status, 0) << r.text;
    // symlink_status looks at the name itself. A status that follows links would report a regular
    // file even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(desk.image_path())));
    EXPECT_TRUE(r.image == sim::demo_disk_bytes());
    EXPECT_EQ(reference::read_file(target), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The drive loses its power after a few sectors (the fast read's first
// sector comes near 7.7 s, after the upload of the raw read's parts).
sim::SimOptions drive_off_after_a_while() {
    sim::SimOptions o;
    // This must fall between the first sector and the end of the read. If the upload grew past it,
    // the partial image would hold no sector and the check for more than zero sectors read would
    // fail.
    o.drive_off_at = 9 * second;
    return o;
}

TEST(StoppedRead, AnOlderImageStaysAsItWasAndNothingElseIsLeft) {
    ReadDesk desk(drive_off_after_a_while());
    // A length and a fill that no D64 image of this disk has, so a write to the old file would
    // show.
    const std::vector<std::uint8_t> older(4096, 0x5A);
    reference::write_file(desk.image_path(), older);
    const ReadRun r = desk.read(plain_options());
    EXPECT_EQ(r.status, 4) << r.text;
    EXPECT_EQ(r.image, older);
    EXPECT_EQ(r.files, std::vector<std::string>{"image.d64"});
    EXPECT_NE(r.text.find("is not written"), std::string::npos) << r.text;
}

TEST(StoppedRead, KeepPartialKeepsWhatWasReadUnderANameThatSaysSo) {
    ReadDesk desk(drive_off_after_a_while());
    kdisk_options options = plain_options();
    options.keep_partial = true;
    const ReadRun r = desk.read(options);
    EXPECT_EQ(r.status, 4) << r.text;
    EXPECT_FALSE(r.image_exists);
    EXPECT_EQ(r.files, std::vector<std::string>{"image.d64.partial"});
    const auto partial = reference::read_file(desk.dir() / "image.d64.partial");
    // The error block is expected although no sector was found bad, because it tells unread
    // sectors from read ones. The size must be right before the loop indexes into the block.
    ASSERT_EQ(partial.size(), sim::D64Image::size_35_errors);
    const auto disk = sim::demo_disk_bytes();
    // The sectors read are the disk's and marked read; the rest are zero
    // and marked as never read.
    int read = 0;
    // The index runs in disk order and finds both places: 21 is track 2 sector 0, with its data at
    // 21 * 256 = 5,376 and its code at 174,848 + 21 = 174,869.
    for (std::size_t i = 0; i < 683; i++) {
        const std::uint8_t code = partial[sim::D64Image::size_35 + i];
        // No drive error code may appear: the sector under way when the power went counts as never
        // read, not as bad.
        ASSERT_TRUE(code == 0x01 || code == 0x00) << i;
        const auto from = std::ptrdiff_t(i * 256);
        const std::vector<std::uint8_t> got(partial.begin() + from, partial.begin() + from + 256);
        if (code == 0x01) {
            read++;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), disk.begin() + from)) << i;
        } else {
            EXPECT_EQ(got, std::vector<std::uint8_t>(256, 0)) << i;
        }
    }
    // Both bounds are needed: with no sector read, or with the whole disk read, the loop above
    // would pass without having checked one of its two branches.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 683);
    EXPECT_NE(r.text.find("image.d64.partial"), std::string::npos) << r.text;
}

}  // namespace
