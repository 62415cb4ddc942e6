// Item (1) against the simulated drive on disks made by cc1541: the records
// and the display follow the image's directory as a 1541 lists it, and the
// damaged directories a real drive lists without end are cut.
#include "frontend/directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drive/disk/d64_image.h"
#include "frontend/menu_items.h"
#include "platform/console/cp437.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

namespace fs = std::filesystem;
using reference::NewFile;

struct Expected {
    int blocks;
    std::string name;
    std::string type;
};

// The image's directory read straight from its sectors, by the drive's
// listing rules: entries with a type byte, the name up to its $A0 padding,
// "*" for an unclosed file, "<" for a locked one; free blocks from the BAM
// without the directory track.
std::vector<Expected> directory_of(const fs::path& disk, std::string& header) {
    const auto image = sim::D64Image::load(disk);
    EXPECT_TRUE(image);
    std::vector<Expected> entries;
    const auto bam = image.image->sector(18, 0);
    auto padded = [](auto first, auto last) {
        std::string s(first, last);
        for (char& c : s) c = c == char(0xA0) ? ' ' : c;
        return s;
    };
    header = "\"" + padded(bam.begin() + 0x90, bam.begin() + 0xA0) + "\" " +
             padded(bam.begin() + 0xA2, bam.begin() + 0xA4) + " " +
             padded(bam.begin() + 0xA5, bam.begin() + 0xA7);
    const char* const types[] = {"DEL", "SEQ", "PRG", "USR", "REL"};
    int track = 18, sector = 1;
    for (int sectors = 0; track != 0 && sectors < 18; sectors++) {
        const auto dir = image.image->sector(track, sector);
        for (int e = 0; e < 8; e++) {
            const std::uint8_t* entry = dir.data() + e * 32;
            if (entry[2] == 0) continue;
            std::string name;
            for (int i = 5; i < 21 && entry[i] != 0xA0; i++) name += char(entry[i]);
            std::string type = (entry[2] & 0x80) ? "" : "*";
            type += types[entry[2] & 0x07];
            if (entry[2] & 0x40) type += "<";
            entries.push_back({entry[30] | entry[31] << 8, name, type});
        }
        track = dir[0];
        sector = dir[1];
    }
    int free = 0;
    for (int t = 1; t <= 35; t++)
        if (t != 18) free += bam[4 * t];
    entries.push_back({free, "Blocks Free.", ""});
    return entries;
}

// As the console writes the screen to a file: each byte as its glyph.
std::string display_of(const std::string& header, const std::vector<Expected>& entries) {
    std::string text = "directory of:\n" + header + "\n";
    for (const Expected& e : entries) {
        char line[80];
        std::snprintf(line, sizeof line, "%-4i  %-16s  %s\n", e.blocks, e.name.c_str(),
                      e.type.c_str());
        text += line;
    }
    std::string shown;
    for (const char c : text) shown += c == '\n' ? "\n" : host::cp437_glyph(std::uint8_t(c));
    return shown;
}

class Directory : public frontend_test::FrontendTest {
  protected:
    void SetUp() override { REQUIRE_REFERENCE_TOOL("cc1541"); }
};

TEST_F(Directory, ListsCc1541DisksAsTheDriveDoes) {
    struct Case {
        const char* what;
        std::string disk_options;
        std::vector<NewFile> files;
    };
    const Case cases[] = {
        {"names with spaces and shifted characters, every type", "-n 'work disk' -i 'w1 2a'",
         reference::varied_files()},
        {"an empty disk", "-n empty", {}},
        {"a full directory of 144 files", "-n full", reference::numbered_files(144)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reference::TempDir disk_dir;
        const fs::path disk = reference::make_cc1541_disk(disk_dir, c.disk_options, c.files);
        std::string header;
        const std::vector<Expected> want = directory_of(disk, header);
        ASSERT_EQ(want.size(), c.files.size() + 1);
        start(disk.string());
        show_directory(8);
        EXPECT_EQ(bus_status(), BUS_OK);
        EXPECT_FALSE(dir_cut);
        EXPECT_EQ(text(), display_of(header, want));
        EXPECT_TRUE(all_files_closed());
        TearDown();
    }
}

// A 144-file disk whose directory chain is bent after `load`.
fs::path damaged_disk(const reference::TempDir& dir, void (*bend)(sim::D64Image&)) {
    const fs::path disk =
        reference::make_cc1541_disk(dir, "-n damaged", reference::numbered_files(144));
    auto image = sim::D64Image::load(disk);
    bend(*image.image);
    EXPECT_TRUE(image.image->save(disk));
    return disk;
}

// The last sector of the directory chain from 18/1.
std::span<std::uint8_t, sim::sector_size> last_directory_sector(sim::D64Image& image) {
    int track = 18, sector = 1;
    while (image.sector(track, sector)[0] != 0) {
        const auto s = image.sector(track, sector);
        track = s[0];
        sector = s[1];
    }
    return image.sector(track, sector);
}

TEST_F(Directory, ADamagedChainEndsInABoundedCutListingAndTheDriveStillWorks) {
    struct Case {
        const char* what;
        void (*bend)(sim::D64Image&);
    };
    const Case cases[] = {
        {"a chain that loops back to its first sector",
         [](sim::D64Image& image) {
             auto last = last_directory_sector(image);
             last[0] = 18;
             last[1] = 1;
         }},
        {"a chain longer than 18 sectors",
         [](sim::D64Image& image) {
             auto last = last_directory_sector(image);
             last[0] = 35;
             last[1] = 1;
             auto extra = image.sector(35, 1);
             const auto first = image.sector(18, 1);
             std::copy(first.begin(), first.end(), extra.begin());
             extra[0] = 0;
             extra[1] = 0xFF;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reference::TempDir disk_dir;
        start(damaged_disk(disk_dir, c.bend).string());
        const sim::Nanos before = machine().now();
        show_directory(8);
        // 1,000 lines of 32 bytes at about 2 ms a byte (65 s), at most; the
        // 125 directory sectors they come from, each a disk job of up to
        // 0.3 s (38 s; at least 72 ms on a real drive); and room for the
        // driver's waits clear of the timer interrupt (15 s).
        EXPECT_LT(machine().now() - before, sim::Nanos(65 + 38 + 15) * 1'000'000'000);
        EXPECT_EQ(bus_status(), BUS_OK);
        EXPECT_EQ(dir_count, DIR_TABLE_SIZE);
        EXPECT_TRUE(dir_cut);
        EXPECT_STREQ(dir_table[143].name, "FILE 143");
        EXPECT_STREQ(dir_table[144].name, "FILE 0");  // the chain goes on past the table
        const std::string shown = text();
        const std::string last_lines = "FILE 0            PRG\n(listing cut)\n";
        EXPECT_EQ(shown.substr(shown.size() - last_lines.size()), last_lines);
        EXPECT_EQ(frontend_test::count_lines(shown), 2 + 145 + 1);
        EXPECT_TRUE(all_files_closed());
        EXPECT_EQ(drive_message().substr(0, 3), "00,");
        TearDown();
    }
}

}  // namespace
