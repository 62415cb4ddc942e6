// Images the drive wrote, read by independent tools: cc1541 finds them in
// valid CBM DOS format (its BAM agreeing with the files) and cbmconvert
// extracts each file's bytes; a validate gives a cc1541 disk back the BAM
// cc1541 wrote.
#include <gtest/gtest.h>

#include "testkit/reference_tools.h"
#include "tests/drive_writing/writing.h"

namespace {

using namespace writing;
using reference::quoted;
using reference::TempDir;
namespace fs = std::filesystem;

// cc1541 adding a file to the image, refusing to touch one whose BAM and
// files disagree.
bool cc1541_finds_valid(const TempDir& dir, const sim::D64Image& image) {
    const auto path = dir.path / "check.d64";
    reference::write_file(path, image.file_bytes());
    reference::write_file(dir.path / "probe.bin", {1, 2, 3});
    const std::string cmd = "cd " + quoted(dir.path.string()) +
                            " && cc1541 -q -V -f PROBE -w probe.bin check.d64 >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(WrittenImages, IndependentToolsReadWhatTheDriveWrote) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    REQUIRE_REFERENCE_TOOL("cbmconvert");
    struct File {
        const char* open;
        const char* name;  // as cbmconvert names it
        std::size_t size;
    };
    const std::vector<File> files = {
        {"EMPTY,S,W", "empty", 0},        {"ONE,P,W", "one", 1},
        {"SHORT,U,W", "short", 253},      {"OVER,P,W", "over", 255},
        {"SEVERAL,S,W", "several", 3000}, {"LARGE,P,W", "large", 50700},
    };
    DosHarness h(formatted_disk());
    for (std::size_t i = 0; i < files.size(); ++i)
        ASSERT_EQ(write_file(h, files[i].open, file_bytes(files[i].size, unsigned(i))),
                  "00, OK,00,00\r");
    TempDir dir;
    const auto disk = h.dos.disk_at(h.now);
    EXPECT_TRUE(cc1541_finds_valid(dir, disk));
    const auto image = dir.path / "written.d64";
    reference::write_file(image, disk.file_bytes());
    const auto out = dir.path / "out";
    reference::cbmconvert_extract(image, out);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto extracted = reference::extracted_file(out, files[i].name);
        ASSERT_FALSE(extracted.empty()) << files[i].name;
        // An empty file is saved as one carriage return.
        const std::string data = files[i].size ? file_bytes(files[i].size, unsigned(i)) : "\r";
        EXPECT_EQ(reference::read_file(extracted),
                  std::vector<std::uint8_t>(data.begin(), data.end()))
            << files[i].name;
    }
}

TEST(WrittenImages, AWholeBlockFilesLeftoverBlockIsWhatCc1541ObjectsToUntilAValidate) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    DosHarness h(formatted_disk());
    write_file(h, "WHOLE,P,W", file_bytes(2 * 254));
    TempDir dir;
    EXPECT_FALSE(cc1541_finds_valid(dir, h.dos.disk_at(h.now)));
    h.command("V");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    EXPECT_TRUE(cc1541_finds_valid(dir, h.dos.disk_at(h.now)));
}

TEST(WrittenImages, ValidateOfACc1541DiskGivesBackItsBam) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    TempDir dir;
    const auto path = reference::make_cc1541_disk(dir, "-n 'tools' -i 'tl 2a'",
                                                  {{"first", "", 3000},
                                                   {"second", "-T SEQ", 700},
                                                   {"third", "-T USR", 40000},
                                                   {"fourth", "", 1}});
    const auto made = sim::D64Image::load(path);
    ASSERT_TRUE(made) << made.error;
    // The BAM scrambled: V builds it again from the files.
    auto scrambled = *made.image;
    for (int t = 1; t <= 35; ++t) scrambled.sector(18, 0)[std::size_t(4 * t)] ^= 0x05;
    DosHarness h(scrambled);
    h.command("V");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    const auto want = made.image->sector(18, 0), got = h.dos.disk_at(h.now).sector(18, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 4, got.begin() + 0x90),
              std::vector<std::uint8_t>(want.begin() + 4, want.begin() + 0x90));
}

TEST(WrittenImages, Cc1541ReadsTheDrivesFormat) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    TempDir dir;
    EXPECT_TRUE(cc1541_finds_valid(dir, formatted_disk()));
    const std::string listing =
        reference::run("cc1541 " + quoted((dir.path / "check.d64").string()) + " 2>/dev/null");
    EXPECT_NE(listing.find("\"test            \" ab 2a"), std::string::npos) << listing;
}

}  // namespace
