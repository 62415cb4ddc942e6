// The fast read against the standard one (--standard) on every kind of test
// disk: the same exit status and the same image, error block included,
// byte for byte; and the same table of bad sectors (track, sector, tries,
// the drive's message) wherever no track lacks sync (the standard read
// skips the rest of such a track, the fast one tries every sector).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "drive/disk/demo_disk.h"
#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

// One parameter of the suite: how to make the disk, the options both reads get, and the exit
// status both must end with. A row that sets nothing describes an undamaged disk of 35 tracks,
// read with two retries.
struct Disk {
    std::string name;
    std::string cc1541_options;  // a cc1541 disk; empty: the demo disk
    std::vector<reference::NewFile> files;
    std::vector<ErrorByte> errors;  // on top of the disk
    std::vector<sim::WeakSector> weak;
    int tracks = 35;
    int retries = 2;
    bool no_sync_track = false;
    int status = 0;
};

// Each has a track to itself, so the lone 0x03 (no sync) on tracks 5 and 7 does not make the
// standard read skip the rest of the track, and the two tables stay comparable.
const std::vector<ErrorByte> hard = {
    {3, 5, 0x02},   {5, 1, 0x03},  {7, 9, 0x03},  {9, 14, 0x04},  {12, 0, 0x04},
    {16, 20, 0x05}, {21, 3, 0x05}, {26, 7, 0x09}, {30, 17, 0x09}, {34, 2, 0x0B},
};
// These are not written into the D64 file: the test hands them to the simulated desk. Track 12
// alone is also in the list above.
const std::vector<sim::WeakSector> weak = {{1, 4, 1, false},   {2, 20, 2, false}, {6, 6, 1, false},
                                           {10, 10, 2, false}, {17, 0, 1, false}, {19, 7, 2, false},
                                           {24, 18, 1, false}, {28, 3, 2, false}, {31, 9, 1, false},
                                           {35, 16, 2, false}, {12, 4, 0, true}};

// GoogleTest finds this by argument-dependent lookup and names the disk in its messages; without
// it the struct would be shown as raw bytes.
void PrintTo(const Disk& d, std::ostream* os) {
    *os << d.name;
}

// The sector count depends on the track: track 20 gets 19 entries.
std::vector<ErrorByte> wiped_track(int track) {
    std::vector<ErrorByte> all;
    for (int s = 0; s < sim::D64Image::sectors_in_track(track); s++)
        all.push_back({track, s, 0x03});
    return all;
}

std::vector<Disk> disks() {
    // At 254 data bytes a block each file takes 107 blocks, so the six fill 642 of the 664 free on
    // a 35-track disk.
    const std::vector<reference::NewFile> full = {{"one", "", 27000},   {"two", "", 27000},
                                                  {"three", "", 27000}, {"four", "", 27000},
                                                  {"five", "", 27000},  {"six", "", 27000}};
    std::vector<Disk> all;
    // The reference points into the vector and the next call may move the elements, so each one is
    // used up before another disk is added.
    auto add = [&](const std::string& name, const std::string& cc1541_options) -> Disk& {
        all.push_back(Disk{});
        all.back().name = name;
        all.back().cc1541_options = cc1541_options;
        return all.back();
    };
    add("demo disk", "");
    // The blank matters: an empty string would choose the demo disk and the files would be
    // ignored.
    add("a full cc1541 disk", " ").files = full;
    Disk& damaged = add("ten hard, eleven weak sectors", " ");
    damaged.errors = hard;
    damaged.weak = weak;
    damaged.status = 3;
    Disk& no_retries = add("the same without retries", " ");
    // Copied by index because `damaged` may dangle after the last add. The copy also overwrites
    // the name, which is set again below since test names must differ.
    no_retries = all[all.size() - 2];
    no_retries.name = "the same without retries";
    no_retries.retries = 0;
    Disk& forty = add("a 40-track disk, --tracks 40", "-4");
    forty.errors = {{38, 4, 0x05}, {2, 2, 0x04}};
    forty.tracks = 40;
    forty.status = 3;
    Disk& extra = add("a 35-track disk, --tracks 40", " ");
    extra.tracks = 40;
    // The disk ends at track 35, so tracks 36 to 40 give 85 sectors without sync, and the two
    // reads list them differently.
    extra.no_sync_track = true;
    extra.status = 3;
    Disk& wiped = add("a wiped track", " ");
    wiped.errors = wiped_track(20);
    wiped.no_sync_track = true;
    wiped.status = 3;
    return all;
}

struct Read {
    ReadRun run;
    std::string table;  // the bad sectors' rows
};

// The rows of the bad-sector table: lines that begin with a track number.
std::string table_rows(const std::string& text) {
    std::istringstream in(text);
    std::string line, rows;
    while (std::getline(in, line)) {
        // Track numbers are right-aligned to end in column 4, as in "   38      4" or "    3
        // 2". The map's lines begin with "track" and the summary with a digit, so neither passes.
        // The length test keeps line[4] in range.
        if (line.size() > 5 && line[0] == ' ' && std::isdigit(static_cast<unsigned char>(line[4])))
            rows += line + "\n";
    }
    return rows;
}

class FastAgainstStandard : public ::testing::TestWithParam<Disk> {};

TEST_P(FastAgainstStandard, SameImageAndErrorMap) {
    const Disk& d = GetParam();
    reference::TempDir dir;
    std::string path;
    if (d.cc1541_options.empty()) {
        path = (dir.path / "demo.d64").string();
        ASSERT_TRUE(sim::make_demo_disk().save(path));
    } else {
        REQUIRE_REFERENCE_TOOL("cc1541");
        const std::vector<reference::NewFile> files =
            d.files.empty()
                ? std::vector<reference::NewFile>{{"first", "", 30000}, {"second", "", 9000}}
                : d.files;
        const fs::path made = reference::make_cc1541_disk(dir, d.cc1541_options, files);
        sim::D64Result loaded = sim::D64Image::load(made);
        ASSERT_TRUE(loaded) << loaded.error;
        for (const ErrorByte& e : d.errors) loaded.image->set_error_byte(e.track, e.sector, e.code);
        path = (dir.path / "disk.d64").string();
        ASSERT_TRUE(loaded.image->save(path));
    }
    sim::SimOptions desk_options = test::options_with_disk(path);
    desk_options.weak_sectors = d.weak;

    Read got[2];
    // A new desk for each way, from the same options, so the second read inherits neither the
    // clock nor the drive's state from the first.
    for (const bool standard : {true, false}) {
        ReadDesk desk(desk_options);
        kdisk_options options = plain_options();
        options.standard = standard;
        options.tracks = int16_t(d.tracks);
        options.retries = int16_t(d.retries);
        Read& r = got[standard ? 0 : 1];
        r.run = desk.read(options);
        r.table = table_rows(r.run.text);
        EXPECT_EQ(r.run.status, d.status) << (standard ? "--standard\n" : "fast\n") << r.run.text;
    }
    const Read& standard = got[0];
    const Read& fast = got[1];
    EXPECT_EQ(fast.run.status, standard.run.status);
    // Two reads that wrote nothing would otherwise compare as equal.
    ASSERT_FALSE(standard.run.image.empty()) << standard.run.text;
    EXPECT_EQ(fast.run.image.size(), standard.run.image.size());
    EXPECT_TRUE(fast.run.image == standard.run.image) << "the images differ";
    if (!d.no_sync_track) {
        EXPECT_EQ(fast.table, standard.table) << "fast:\n"
                                              << fast.run.text << "standard:\n"
                                              << standard.run.text;
    }
    // Parity alone would hold if both reads were wrong in the same way, so an undamaged disk is
    // also compared with the file it came from.
    if (d.status == 0) {
        EXPECT_EQ(fast.run.image, reference::read_file(path)) << "the image is the disk";
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, FastAgainstStandard, ::testing::ValuesIn(disks()),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores in a test name: "a
                             // wiped track" becomes "a_wiped_track".
                             std::string n;
                             for (char c : info.param.name)
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
