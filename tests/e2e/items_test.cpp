// Items (1) to (3) of kestrel-sim as a user runs them: the text they leave
// on the screen, "testdisk.d64" against the disk, and the failures a user
// must be told about.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drive/disk/d64_image.h"
#include "drive/disk/d64_writer.h"
#include "drive/disk/demo_disk.h"
#include "tests/e2e/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::count;
using e2e::run;

const char* const demo_directory =
    "directory of:\n"
    "\"KESTREL DEMO    \" KD 2A\n"
    "5     HELLO             PRG\n"
    "41    BIG PROGRAM       PRG\n";

TEST(Items, EveryItemInOneSessionOnTheDemoDisk) {
    reference::TempDir dir;
    const auto r = run("1", "12345", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, "error ="), 0) << r.out;
    EXPECT_NE(r.out.find(demo_directory), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0     UNCLOSED          *SEQ\n609   Blocks Free.      \n\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("(5) quit\n\nloading HELLO (5 blocks)\n5\n\n"), std::string::npos);
    // The screen had scrolled to its last row, so every progress line moved
    // up a row as the next one was printed, the last one on the last sector.
    EXPECT_EQ(count(r.out, "T = "), 683);
    EXPECT_NE(r.out.find("T = 23  S = 10   \n\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n00, OK,00,00\n"), std::string::npos);
    EXPECT_EQ(reference::read_file(dir.path / "testdisk.d64"), sim::demo_disk_bytes());
}

TEST(Items, TheWholeDiskOfAFullCc1541DiskTwiceIsTheImageByteForByte) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    reference::TempDir dir;
    const fs::path disk = reference::make_cc1541_disk(
        dir, "-n 'full disk'",
        {{"most of it", "", 600 * 254}, {"the rest", "-T SEQ", 64 * 254 - 100}});
    const auto image = reference::read_file(disk);
    ASSERT_EQ(image.size(), sim::D64Image::size_35);
    ASSERT_NE(reference::run("cc1541 " + reference::quoted(disk.string())).find("0 blocks free"),
              std::string::npos)
        << "the disk should be full";
    const auto r = run("--disk " + reference::quoted(disk.string()) + " 1", "335", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "error ="), 0);
    // On a fresh screen the progress line stays on one row.
    EXPECT_EQ(count(r.out, "T = "), 2);
    EXPECT_EQ(count(r.out, "(5) quit\n\nT = 23  S = 10   \n\n"), 2);
    EXPECT_EQ(reference::read_file(dir.path / "testdisk.d64"), image);
}

// The directory is tried before a read of minutes: the message, with the
// system's reason, comes at once, and nothing is read.
TEST(Items, AnUnwritableDirectoryGetsTheMessageAndNoFile) {
    reference::TempDir dir;
    fs::path cwd = dir.path / "locked";
    fs::create_directory(cwd);
    chmod(cwd.c_str(), 0555);
    // Permissions do not stop root; nothing can make a file in /proc.
    const bool root = geteuid() == 0;
    if (root) cwd = "/proc";
    const auto r = run("1", "35", cwd);
    EXPECT_EQ(r.status, 0);
    const std::string reason = root ? "No such file or directory" : "Permission denied";
    EXPECT_NE(r.out.find("(5) quit\n\ncannot write testdisk.d64: " + reason + "\n\n1541 at"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count(r.out, "T = "), 0);
    EXPECT_EQ(count(r.out, "error ="), 0);
    EXPECT_FALSE(fs::exists(cwd / "testdisk.d64"));
}

// Past the shell's file size limit (ulimit -f) the write fails: the program
// says so and goes on, and the older image is kept whole.
TEST(Items, AFileSizeLimitKeepsTheOlderImageAndTheProgramGoesOn) {
    reference::TempDir dir;
    const std::vector<std::uint8_t> older(174848, 0x5A);
    reference::write_file(dir.path / "testdisk.d64", older);
    const std::string limited = "ulimit -f 100 && " + e2e::time_limited(e2e::program()) + " 1";
    const std::string cmd = "cd " + reference::quoted(dir.path.string()) +
                            " && printf 345 | sh -c " + reference::quoted(limited) + " >" +
                            (dir.path / "out").string();
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string out = sigrok::slurp((dir.path / "out").string());
    EXPECT_NE(out.find("T = 23  S = 10   \ncannot write testdisk.d64: File too large\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n00, OK,00,00\n"), std::string::npos) << out;
    EXPECT_EQ(reference::read_file(dir.path / "testdisk.d64"), older);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path)) files++;
    EXPECT_EQ(files, 2);  // the image and the output: no file of the failed write
}

TEST(Items, ALoopingDirectoryIsCutAndTheNextItemWorks) {
    // The last directory sector of the demo disk's one links back to itself.
    sim::D64Image image = sim::make_demo_disk();
    auto dir_sector = image.sector(18, 1);
    dir_sector[0] = 18;
    dir_sector[1] = 1;
    reference::TempDir dir;
    ASSERT_TRUE(image.save(dir.path / "loop.d64"));
    const auto r = run("--disk " + (dir.path / "loop.d64").string() + " 1", "145", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "HELLO"), 145 / 8 + 1) << r.out;
    EXPECT_NE(r.out.find("PRG\n(listing cut)\n\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n00, OK,00,00\n"), std::string::npos);
    EXPECT_EQ(count(r.out, "error ="), 0);
}

TEST(Items, AFileWhoseChainLoopsIsStoppedWithItsOwnLineAndError) {
    sim::D64Writer writer("LOOPING", "LP");
    const auto first = writer.add_file("LOOP", sim::file_prg, std::vector<std::uint8_t>(508, 7));
    ASSERT_TRUE(first);
    // The second block links back to the first.
    auto block = writer.image().sector(first->track, first->sector);
    block = writer.image().sector(block[0], block[1]);
    block[0] = std::uint8_t(first->track);
    block[1] = std::uint8_t(first->sector);
    reference::TempDir dir;
    ASSERT_TRUE(writer.image().save(dir.path / "loop.d64"));
    const auto r = run("--disk " + (dir.path / "loop.d64").string() + " 1", "24", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("loading LOOP (2 blocks)\n683\nfile longer than the disk: stopped\n"
                         "\nerror = 13\n\n"),
              std::string::npos)
        << r.out;
    // The drive is in order for the next item.
    EXPECT_NE(r.out.find("\n00, OK,00,00\n"), std::string::npos);
}

// Whether `text` is UTF-8 throughout (shortest forms, no surrogates).
bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = std::uint8_t(text[i]);
        const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        if (more < 0 || (more > 0 && i + std::size_t(more) >= text.size())) return false;
        std::uint32_t cp = more == 0 ? b : more == 1 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k <= more; k++) {
            const auto c = std::uint8_t(text[i + std::size_t(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if ((more == 1 && cp < 0x80) ||
            (more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))))
            return false;
        i += std::size_t(more) + 1;
    }
    return true;
}

// Names on a disk may hold any byte: to a pipe they go as the glyphs the
// PC's screen shows, so no terminal sequence hidden in one runs in a
// terminal that reads the pipe, and the text is valid UTF-8.
TEST(Items, OddNamesReachAPipeAsTheScreensGlyphs) {
    sim::D64Writer writer("\x1b[2J\x1b]0;x\x07", "\x9b\xff");
    std::string name = "\x1b[31m";
    for (int b = 0x80; b < 0x89; b++) name += char(b);
    writer.add_file(name, sim::file_prg, std::vector<std::uint8_t>(10, 1));
    writer.add_file("\x1b]0;\xc0\xff", sim::file_seq, std::vector<std::uint8_t>(10, 1));
    reference::TempDir dir;
    ASSERT_TRUE(writer.image().save(dir.path / "oddnames.d64"));
    const auto r = run("--disk " + (dir.path / "oddnames.d64").string() + " 1", "15", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    for (const char c : r.out) EXPECT_TRUE(std::uint8_t(c) >= 0x20 || c == '\n') << int(c);
    EXPECT_TRUE(valid_utf8(r.out)) << r.out;
    EXPECT_NE(r.out.find("\u2190[31m\u00c7\u00fc"), std::string::npos) << r.out;  // ESC, 0x80, 0x81
}

TEST(Items, NoDriveShowsTheErrorAfterEachItem) {
    reference::TempDir dir;
    const auto r = run("--no-drive 1", "1235", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "\nerror = 5\n\n"), 4) << r.out;  // three items, and quit
    EXPECT_NE(r.out.find("loading  (0 blocks)\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path / "testdisk.d64"));
}

}  // namespace
