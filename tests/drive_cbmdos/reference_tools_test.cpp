// Differential checks against independent tools: disks made by cc1541 list
// as cc1541 lists them, and files read over the DOS are the bytes that
// cbmconvert extracts from the same image.
#include "testkit/reference_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/cbmdos_harness.h"

namespace {

namespace fs = std::filesystem;
using kestrel_test::DosHarness;

using reference::have;
using reference::make_cc1541_disk;
using reference::NewFile;
using reference::quoted;
using reference::read_file;
using reference::run;
using reference::TempDir;

// cc1541 takes names in ASCII and shows them the same way: small letters
// are PETSCII $41-$5A, capitals $C1-$DA.
char shown(std::uint8_t b) {
    // Both ranges land on ASCII letters: $41 + $20 = $61 'a', $C1 - $80 = $41 'A'. Digits, spaces
    // and punctuation pass through unchanged.
    if (b >= 0x41 && b <= 0x5A) return char(b + 0x20);
    if (b >= 0xC1 && b <= 0xDA) return char(b - 0x80);
    return char(b);
}

// One file line in the form both parsers produce. The type has its blanks removed, so differences
// in column layout don't count as mismatches.
struct Line {
    int blocks;
    std::string name, type;
    bool operator==(const Line&) const = default;
};
// Lets a failed comparison print the lines readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const Line& l) {
    return o << l.blocks << " \"" << l.name << "\" " << l.type;
}

// The common form of the two listings. free stays -1 until a blocks-free line is found, so a
// listing that lacks one differs from any real count.
struct Listing {
    std::string disk_name, id;
    std::vector<Line> files;
    int free = -1;
};

// What cc1541 prints for an image: the header line, a line per file
// (blocks, quoted name, type with '*' and '<'), then "N blocks free.".
Listing cc1541_listing(const fs::path& image) {
    Listing l;
    std::istringstream out(run("cc1541 " + quoted(image.string()) + " 2>/dev/null"));
    const std::string header = "0 \x1b[7m\"";
    for (std::string line; std::getline(out, line);) {
        // The header also starts with a digit and holds quotes, so it must be caught before the
        // file-line parsing below. The 20 characters are the padded name (16), its closing quote,
        // a space and the two of the ID.
        if (line.rfind(header, 0) == 0 && line.size() >= header.size() + 20) {
            l.disk_name = line.substr(header.size(), 16);
            l.id = line.substr(header.size() + 18, 2);
            continue;
        }
        std::size_t digits = 0;
        while (digits < line.size() && std::isdigit(std::uint8_t(line[digits]))) ++digits;
        if (digits == 0) continue;
        const int number = std::stoi(line.substr(0, digits));
        // The text must follow the number directly: in "664 blocks free." it is found at 3, the
        // digit count. A file name with the same words sits behind a quote, further along.
        if (line.find(" blocks free.", digits) == digits) {
            l.free = number;
            continue;
        }
        // With no quote at all, open + 1 wraps round to 0 and the second search is harmless; the
        // check after it drops the line.
        const auto open = line.find('"', digits);
        const auto close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string type;
        for (std::size_t i = close + 1; i < line.size(); ++i)
            if (line[i] != ' ') type += line[i];
        l.files.push_back({number, line.substr(open + 1, close - open - 1), type});
    }
    return l;
}

// Our listing, decoded line by line.
Listing dos_listing(const fs::path& image) {
    const auto loaded = sim::D64Image::load(image);
    EXPECT_TRUE(loaded) << loaded.error;
    DosHarness h(*loaded.image);
    h.open(0, "$");
    const auto r = h.read(0);
    EXPECT_TRUE(r.eoi);
    const auto& b = r.bytes;
    Listing l;
    // The name starts at 8, after the load address (2), the line's link (2), its number (2), the
    // reverse-on byte and the opening quote.
    for (std::size_t i = 0; i < 16; ++i) l.disk_name += shown(b[8 + i]);
    l.id = {shown(b[26]), shown(b[27])};
    // Load address and header line fill the first 32 bytes, and each file line takes 32 more. A
    // zero where a link should start is the end of the listing.
    for (std::size_t at = 32; at + 4 <= b.size() && b[at] != 0; at += 32) {
        // Low byte first: $98 $02 gives 152 + 512 = 664.
        const int number = b[at + 2] | b[at + 3] << 8;
        // 27 characters of text; the line's closing 0 at offset 31 is left out.
        const auto text =
            std::string(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 31));
        const auto open = text.find('"');
        // File lines have quotes even around an empty name, so a line without one is the
        // blocks-free line, the last.
        if (open == std::string::npos) {
            l.free = number;
            break;
        }
        const auto close = text.find('"', open + 1);
        Line line{number, "", ""};
        for (std::size_t i = open + 1; i < close; ++i) line.name += shown(std::uint8_t(text[i]));
        for (std::size_t i = close + 1; i < text.size(); ++i)
            if (text[i] != ' ') line.type += char(std::tolower(text[i]));
        l.files.push_back(line);
    }
    return l;
}

TEST(ReferenceTools, Cc1541DisksListAsCc1541ListsThem) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    std::vector<NewFile> full;
    // 144 files fill the directory: 18 sectors of 8 entries.
    for (int i = 0; i < 144; ++i) full.push_back({"file " + std::to_string(i), "", 10});
    const std::vector<std::pair<std::string, std::vector<NewFile>>> disks = {
        {"-n 'varied disk' -i 'vd 2a'",
         {{"hello world", "", 3000},
          {"SHIFTED Name", "-T SEQ", 700},
          {"abcdefghijklmnop", "-T USR", 254},
          {"", "", 1},
          {"a  b  c", "-P", 255},
          {"not closed", "-O -T SEQ", 100},
          {"relative", "-T REL", 600},
          {"deleted", "-T DEL", 40},
          {"locked usr", "-P -T USR", 10},
          {"big one", "", 40000}}},
        {"-n 'empty'", {}},
        {"-n 'FULL DIRECTORY' -i 'fd 2a'", full},
    };
    for (const auto& [options, files] : disks) {
        TempDir dir;
        const auto image = make_cc1541_disk(dir, options, files);
        const Listing want = cc1541_listing(image);
        const Listing got = dos_listing(image);
        // Without this, two listings that both came out empty would pass as equal.
        ASSERT_EQ(want.files.size(), files.size()) << options;
        EXPECT_EQ(got.disk_name, want.disk_name) << options;
        EXPECT_EQ(got.id, want.id) << options;
        EXPECT_EQ(got.files, want.files) << options;
        EXPECT_EQ(got.free, want.free) << options;
    }
}

TEST(ReferenceTools, FilesReadAsCbmconvertExtractsThem) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    REQUIRE_REFERENCE_TOOL("cbmconvert");
    TempDir dir;
    // The sizes sit around the 254 data bytes of a block: 254 fills one exactly, 255 needs a
    // second, 508 fills two.
    const std::vector<NewFile> files = {
        {"one", "", 1},          {"two", "-T SEQ", 2},
        {"edge", "", 254},       {"edge plus", "", 255},
        {"two blocks", "", 508}, {"mid", "-T USR", 3000},
        {"large", "", 30000},    {"long name here!", "-T SEQ", 777},
    };
    const auto image = make_cc1541_disk(dir, "-n 'convert'", files);
    const fs::path out = dir.path / "out";
    reference::cbmconvert_extract(image, out);
    const auto loaded = sim::D64Image::load(image);
    ASSERT_TRUE(loaded);
    int compared = 0;
    for (const auto& f : files) {
        // cbmconvert names the file as cc1541 was given it, with its type.
        const fs::path extracted = reference::extracted_file(out, f.name);
        ASSERT_FALSE(extracted.empty()) << f.name;
        std::string petscii;
        // Capital ASCII letters have the codes $41-$5A that cc1541 stores for small ones: 'o'
        // becomes $4F. This holds only while no name in the list has a capital, which would be
        // stored in $C1-$DA.
        for (char c : f.name) petscii += char(std::toupper(c));
        DosHarness h(*loaded.image);
        h.open(2, petscii);
        ASSERT_EQ(h.status(), "00, OK,00,00\r") << f.name;
        const auto r = h.read(2);
        EXPECT_TRUE(r.eoi) << f.name;
        EXPECT_EQ(r.bytes, reference::as_the_drive_sends(read_file(extracted))) << f.name;
        ++compared;
    }
    EXPECT_EQ(compared, int(files.size()));
}

}  // namespace
