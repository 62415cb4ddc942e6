// kdisk's commands on the simulated desk, as a user runs them: the text they
// print, the files they write, their exit statuses; dir against item (1)'s
// records, get against cbmconvert.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "frontend/directory.h"
#include "tests/kdisk/kdisk_session.h"

namespace {

namespace fs = std::filesystem;
using kdisk_test::disk_options;
using kdisk_test::InTempDir;
using kdisk_test::KdiskRun;
using kdisk_test::KdiskSession;
using reference::NewFile;

struct Record {
    int blocks;
    std::string name, type;
    bool operator==(const Record&) const = default;
};

// Item (1)'s records: the directory as the menu item reads it.
std::vector<Record> item_one_records(const sim::SimOptions& options, std::string& header) {
    KdiskSession s(options);
    EXPECT_EQ(bus_init(1, 1), 0x37A);
    read_directory(8);
    EXPECT_EQ(bus_status(), BUS_OK);
    header = dir_header;
    std::vector<Record> records;
    for (int i = 0; i < dir_count; i++)
        records.push_back({dir_table[i].blocks, dir_table[i].name, dir_table[i].type});
    return records;
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts{""};
    for (char c : text) {
        if (c == by)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// A field of the tab-separated form, its \xNN escapes undone.
std::string unescaped(const std::string& field) {
    std::string raw;
    for (std::size_t i = 0; i < field.size(); i++) {
        if (field[i] == '\\' && i + 3 < field.size() + 0 && field[i + 1] == 'x') {
            raw += char(std::stoi(field.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            raw += field[i];
        }
    }
    return raw;
}

// "dir --machine" read back into records, the free line as item (1) has it.
std::vector<Record> machine_records(const std::string& out, std::string& disk_line) {
    std::vector<Record> records;
    auto lines = split(out, '\n');
    EXPECT_EQ(lines.back(), "");  // every line ends with its line feed
    lines.pop_back();
    for (const std::string& line : lines) {
        const auto f = split(line, '\t');
        if (f[0] == "disk") {
            disk_line = line;
        } else if (f[0] == "file" && f.size() == 4) {
            records.push_back({std::stoi(f[1]), unescaped(f[2]), unescaped(f[3])});
        } else if (f[0] == "free" && f.size() == 2) {
            records.push_back({std::stoi(f[1]), "Blocks Free.", ""});
        } else {
            ADD_FAILURE() << "a line of no known form: " << line;
        }
    }
    return records;
}

// A name with a tab and a backslash, which the tab-separated form escapes.
std::vector<NewFile> with_control_bytes(std::vector<NewFile> files) {
    files.push_back({"tab#09and#5cslash", "", 3});
    return files;
}

class Commands : public InTempDir {};

TEST_F(Commands, DirForProgramsHoldsItemOnesRecords) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    struct Case {
        const char* what;
        std::string disk_options;
        std::vector<NewFile> files;
    };
    const Case cases[] = {
        {"every type, names with blanks, shifted and control bytes", "-n 'work disk' -i 'w1 2a'",
         with_control_bytes(reference::varied_files())},
        {"an empty disk", "-n empty", {}},
        {"a full directory of 144 files", "-n full", reference::numbered_files(144)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reference::TempDir disk_dir;
        const fs::path disk = reference::make_cc1541_disk(disk_dir, c.disk_options, c.files);
        std::string header;
        const auto want = item_one_records(disk_options(disk.string()), header);
        ASSERT_EQ(want.size(), c.files.size() + 1);

        KdiskSession s(disk_options(disk.string()));
        const KdiskRun r = s.run({"1", "dir", "--machine"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string disk_line;
        EXPECT_EQ(machine_records(r.out, disk_line), want);
        // The header's fields: the name without its padding, the ID, the DOS type.
        const auto h = split(disk_line, '\t');
        ASSERT_EQ(h.size(), 4u) << disk_line;
        std::string name = header.substr(1, 16);
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(h[1], name);
        EXPECT_EQ(h[2] + " " + h[3], header.substr(19));
    }
}

// The directory as the drive lists it, for a person: the demo disk.
TEST_F(Commands, DirListsAsTheDriveDoes) {
    KdiskSession s;
    const KdiskRun r = s.run({"1", "dir"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "0    \"KESTREL DEMO    \" KD 2A\n"
              "5    \"HELLO\"            PRG\n"
              "41   \"BIG PROGRAM\"      PRG\n"
              "3    \"README\"           SEQ\n"
              "1    \"SETTINGS\"         USR\n"
              "1    \"TINY\"             PRG\n"
              "2    \"LOCKED\"           PRG<\n"
              "1    \"OLD STUFF\"        DEL\n"
              "0    \"UNCLOSED\"         *SEQ\n"
              "609 BLOCKS FREE.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine()));
}

TEST_F(Commands, StatusCommandAndIdentify) {
    KdiskSession s;
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {{"1", "status"}, "73,CBM DOS V2.6 1541,00,00\n", 0},
        {{"1", "status"}, "00, OK,00,00\n", 0},  // read once, the message is reset
        {{"1", "status", "--machine"}, "00\t OK\t00\t00\n", 0},
        {{"1", "command", "I"}, "00, OK,00,00\n", 0},
        {{"1", "command", "X"}, "31,SYNTAX ERROR,00,00\n", 1},
        // Several arguments are one command; U1 needs an open "#" channel.
        {{"1", "command", "U1", "5", "0", "18", "0"}, "70,NO CHANNEL,00,00\n", 1},
        {{"1", "command", "I1"}, "74,DRIVE NOT READY,00,00\n", 2},
        {{"1", "command", "UJ"}, "73,CBM DOS V2.6 1541,00,00\n", 0},
        {{"1", "command", std::string(42, 'I')}, "32,SYNTAX ERROR,00,00\n", 1},
        {{"1", "identify"},
         "device 8: 1541, CBM DOS V2.6 1541\n"
         "ROM $C000: 97\n"
         "ROM $E5B6: 73 C3 42 4D 20 44 4F 53 20 56 32 2E 36 20 31 35 34 B1\n"
         "ROM $FFFA: 01 FF A0 EA 67 FE\n",
         0},
        {{"-q", "1", "identify"}, "device 8: 1541, CBM DOS V2.6 1541\n", 0},
        {{"1", "status", "--machine"}, "00\t OK\t00\t00\n", 0},  // identify left it at OK
    };
    for (const Case& c : cases) {
        const KdiskRun r = s.run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
        EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine())) << c.args[1];
    }
}

TEST_F(Commands, TheDeviceOptionReachesAnotherDrive) {
    sim::SimOptions o;
    o.drive_device = 10;
    KdiskSession s(o);
    EXPECT_EQ(s.run({"--device=10", "1", "identify", "-q"}).out,
              "device 10: 1541, CBM DOS V2.6 1541\n");
    // Device 8: nobody takes the command, the drive on the bus hears it.
    const KdiskRun wrong = s.run({"1", "status"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("is the drive device 8"), std::string::npos) << wrong.err;
}

// A file is read whole, then written: named after it, into a directory, or
// as FILE; what stands at a name that is no regular file is left alone.
TEST_F(Commands, GetWritesTheFileWholeUnderItsName) {
    KdiskSession s;
    const KdiskRun hello = s.run({"1", "get", "HELLO"});
    EXPECT_EQ(hello.status, 0) << hello.err;
    EXPECT_EQ(hello.out, "HELLO.prg: 1170 bytes\n");
    const auto bytes = reference::read_file("HELLO.prg");
    EXPECT_EQ(bytes.size(), 1170u);

    fs::create_directory("out");
    EXPECT_EQ(s.run({"1", "get", "B*", "out"}).out, "out/BIG_PROGRAM.prg: 10177 bytes\n");
    EXPECT_EQ(s.run({"-q", "1", "get", "H?LLO", "copy.bin"}).out, "");
    EXPECT_EQ(reference::read_file("copy.bin"), bytes);
    EXPECT_EQ(s.run({"1", "get", "HELLO", "copy.bin"}).status, 0);  // a regular file is replaced
    EXPECT_EQ(s.run({"1", "get", "README"}).out, "README.seq: 552 bytes\n");

    fs::create_symlink("HELLO.prg", "link");
    const KdiskRun link = s.run({"1", "get", "TINY", "link"});
    EXPECT_EQ(link.status, 1);
    EXPECT_NE(link.err.find("no regular file"), std::string::npos) << link.err;
    EXPECT_EQ(reference::read_file("HELLO.prg"), bytes);
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"HELLO.prg", "README.seq", "copy.bin", "link", "out"}));
    EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine()));
}

// A name with a byte the drive reads as syntax never reaches it: ",S,W"
// would open a file for writing, a colon pick a drive.
TEST_F(Commands, GetRefusesNamesTheDriveWouldReadAsSyntax) {
    KdiskSession s;
    for (const char* name : {"A,S,W", "HELLO,P", "0:HELLO", "A=B", "SEVENTEEN LETTERS"}) {
        const KdiskRun r = s.run({"1", "get", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("cannot go to the drive"), std::string::npos) << r.err;
        EXPECT_TRUE(s.machine().ports_written().empty()) << name << ": the bus was used";
    }
    EXPECT_TRUE(listed().empty());
}

TEST_F(Commands, GetOfWhatTheDriveRefusesWritesNothing) {
    KdiskSession s;
    struct Case {
        const char* name;
        const char* says;
    };
    for (const Case& c : {Case{"NOPE", "62, FILE NOT FOUND,00,00"},
                          Case{"UNCLOSED", "60, WRITE FILE OPEN,00,00"}}) {
        const KdiskRun r = s.run({"1", "get", c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, std::string("kdisk: get: the drive says ") + c.says + "\n") << c.name;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(listed().empty());
}

// A sector the drive cannot read: no file, or the part before it with
// --keep-partial under a name that says so.
TEST_F(Commands, GetOfAFileWithABadSectorKeepsOnlyWhatItIsAskedTo) {
    sim::D64Writer w("BAD", "BD");
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); i++) data[i] = std::uint8_t(i * 7);
    const auto first = w.add_file("DAMAGED", sim::file_prg, data);
    ASSERT_TRUE(first);
    const auto block = w.image().sector(first->track, first->sector);
    w.set_error(block[0], block[1], 0x05);  // the second block: 23, a data checksum
    reference::TempDir disk_dir;
    const auto disk = disk_dir.path / "bad.d64";
    reference::write_file(disk, w.image().file_bytes());

    KdiskSession s(disk_options(disk.string()));
    const KdiskRun r = s.run({"1", "get", "DAMAGED"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("the drive says 23,READ ERROR"), std::string::npos) << r.err;
    EXPECT_TRUE(listed().empty());

    const KdiskRun kept = s.run({"1", "--keep-partial", "get", "DAMAGED"});
    EXPECT_EQ(kept.status, 3);
    EXPECT_EQ(listed(), std::vector<std::string>{"DAMAGED.prg.part"});
    const auto part = reference::read_file("DAMAGED.prg.part");
    ASSERT_LE(part.size(), 254u);
    EXPECT_EQ(part, std::vector<std::uint8_t>(data.begin(), data.begin() + part.size()));
}

TEST_F(Commands, UsageAndRefusalsEndWithStatusOneBeforeTheBus) {
    KdiskSession s;
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"1"},
        {"1", "nonsense"},
        {"1", "dir", "extra"},
        {"1", "get"},
        {"1", "get", "A", "B", "C"},
        {"1", "status", "--bogus"},
        {"7", "dir"},
        {"1", "command"},
    };
    for (const auto& args : refused) {
        const KdiskRun r = s.run(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err, "") << shown;
        EXPECT_TRUE(s.machine().ports_written().empty()) << shown << ": the port was used";
    }
    const KdiskRun help = s.run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"dir", "status", "command TEXT", "identify", "get NAME [FILE]",
                             "read IMAGE.d64", "--retries N", "--no-progress", "--quiet",
                             "--version", "Exit status", "0  all done", "4  stopped part-way"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(s.run({"--version"}).out, "kdisk 1.0\n");
}

// Without a drive every command ends at once with status 2; a port that
// is not there is no drive either.
TEST_F(Commands, NoDriveIsStatusTwoForEveryCommand) {
    sim::SimOptions o;
    o.no_drive = true;
    KdiskSession s(o);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"1", "dir"},
                                                 {"1", "status"},
                                                 {"1", "command", "I"},
                                                 {"1", "identify"},
                                                 {"1", "get", "HELLO"},
                                                 {"2", "status"}}) {
        const KdiskRun r = s.run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_LT(r.took, 10 * kdisk_test::second) << args[1];
        EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine())) << args[1];
    }
    EXPECT_TRUE(listed().empty());
}

// Every file of a full directory, as cbmconvert extracts it: a quarter of
// the 144 files per case, so that the cases run side by side.
class GetEveryFile : public InTempDir, public ::testing::WithParamInterface<int> {};

TEST_P(GetEveryFile, EqualsWhatCbmconvertExtracts) {
    REQUIRE_REFERENCE_TOOL("cc1541");
    REQUIRE_REFERENCE_TOOL("cbmconvert");
    // Sizes from 1 byte to 4 blocks, the block edges among them; every type
    // that reads as a file.
    static reference::TempDir disk_dir;
    static const fs::path disk = [] {
        std::vector<NewFile> files;
        const char* const types[] = {"", "-T SEQ", "-T USR"};
        const std::size_t sizes[] = {1, 2, 253, 254, 255, 508, 509, 1016};
        for (int i = 0; i < 144; i++) {
            const std::size_t size = i < 8 ? sizes[i] : std::size_t(i * 37 % 1000 + 1);
            files.push_back({"file " + std::to_string(i), types[i % 3], size});
        }
        return reference::make_cc1541_disk(disk_dir, "-n 'every file'", files);
    }();
    static const fs::path extracted = [] {
        const fs::path out = disk_dir.path / "extracted";
        reference::cbmconvert_extract(disk, out);
        return out;
    }();

    KdiskSession s(disk_options(disk.string()));
    const int quarter = GetParam();
    for (int i = quarter * 36; i < quarter * 36 + 36; i++) {
        const std::string name = "file " + std::to_string(i);
        const fs::path want = reference::extracted_file(extracted, name);
        ASSERT_FALSE(want.empty()) << name;
        std::string petscii = name;
        for (char& c : petscii) c = char(std::toupper(c));
        const KdiskRun r = s.run({"-q", "1", "get", petscii, "out.bin"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(reference::read_file("out.bin"),
                  reference::as_the_drive_sends(reference::read_file(want)))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Quarters, GetEveryFile, ::testing::Values(0, 1, 2, 3));

}  // namespace
