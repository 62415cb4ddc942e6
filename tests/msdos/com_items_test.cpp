// Items (1) to (4) of KESTREL.COM against kestrel-sim, on the demo disk and
// on disks made by cc1541: the same screen text, exit status and
// "testdisk.d64".
#include <gtest/gtest.h>
#include <unistd.h>

#include "drive/disk/d64_writer.h"
#include "drive/disk/demo_disk.h"
#include "tests/msdos/run_in_dir.h"

namespace {

namespace fs = std::filesystem;
using dostest::com_program;
using dostest::count;
using dostest::run_in_dir;
using dostest::sim_program;

// The reason after "cannot write NAME: " is each system's own (DOS's or
// the host's): the rest of the line must agree, and a reason be there.
std::string without_reasons(std::string text) {
    const std::string mark = "cannot write testdisk.d64: ";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const auto end = text.find('\n', at);
        EXPECT_GT(end, at + mark.size()) << "no reason given";
        text.replace(at + mark.size(), end - at - mark.size(), "(reason)");
    }
    return text;
}

void expect_same(const std::string& args, const std::string& keys, const fs::path& cwd = {}) {
    const auto sim = run_in_dir(sim_program(), args, keys, cwd);
    const auto com = run_in_dir(com_program(), args, keys, cwd);
    const std::string what = "args '" + args + "', keys '" + keys + "'";
    EXPECT_EQ(com.err, "") << what;
    EXPECT_EQ(without_reasons(com.out), without_reasons(sim.out)) << what;
    EXPECT_EQ(com.status, sim.status) << what;
    EXPECT_EQ(com.made_image, sim.made_image) << what;
    EXPECT_TRUE(com.image == sim.image) << what << ": the images differ";
}

TEST(ComItems, EveryItemOnTheDemoDisk) {
    expect_same("1", "12345");
}

TEST(ComItems, EveryItemOnACc1541Disk) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    reference::TempDir dir;
    const fs::path disk = reference::make_cc1541_disk(dir, "-n 'cc1541 disk' -i 'cc'",
                                                      {{"first", "", 3 * 254 + 17},
                                                       {"notes", "-T SEQ", 600},
                                                       {"tiny", "", 1},
                                                       {"big one", "", 120 * 254}});
    expect_same("--disk " + reference::quoted(disk.string()) + " 1 8 1", "1234235");
}

TEST(ComItems, NoDriveAndAnUnwritableDirectory) {
    expect_same("--no-drive 1", "1235");
    // Permissions do not stop root; nothing can make a file in /proc.
    reference::TempDir dir;
    fs::path locked = dir.path / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    expect_same("1", "35", geteuid() == 0 ? fs::path("/proc") : locked);
}

// DOS's rename replaces nothing: the older image is deleted, then the new
// file renamed. A read that gets no sector (no drive) keeps the older one.
TEST(ComItems, AnOlderImageIsReplacedWholeOrKept) {
    reference::TempDir dir;
    const std::vector<std::uint8_t> older(1000, 0x5A);
    reference::write_file(dir.path / "testdisk.d64", older);
    const auto kept = run_in_dir(com_program(), "--no-drive 1", "35", dir.path);
    EXPECT_EQ(kept.image, older);
    const auto r = run_in_dir(com_program(), "1", "35", dir.path);
    EXPECT_EQ(r.image, sim::demo_disk_bytes());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"testdisk.d64"});  // no KESTR000.TMP left
}

TEST(ComItems, ADirectoryAndAFileThatLoop) {
    reference::TempDir dir;
    // The last directory sector links back to itself.
    sim::D64Image looping_directory = sim::make_demo_disk();
    auto dir_sector = looping_directory.sector(18, 1);
    dir_sector[0] = 18;
    dir_sector[1] = 1;
    ASSERT_TRUE(looping_directory.save(dir.path / "dirloop.d64"));
    expect_same("--disk " + (dir.path / "dirloop.d64").string() + " 1", "145");
    // The second block of a file links back to its first.
    sim::D64Writer writer("LOOPING", "LP");
    const auto first = writer.add_file("LOOP", sim::file_prg, std::vector<std::uint8_t>(508, 7));
    ASSERT_TRUE(first);
    auto block = writer.image().sector(first->track, first->sector);
    block = writer.image().sector(block[0], block[1]);
    block[0] = std::uint8_t(first->track);
    block[1] = std::uint8_t(first->sector);
    ASSERT_TRUE(writer.image().save(dir.path / "fileloop.d64"));
    expect_same("--disk " + (dir.path / "fileloop.d64").string() + " 1", "24");
}

}  // namespace
