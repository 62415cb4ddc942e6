// kdisk's writing commands on the simulated drive, which writes as the real
// firmware does: what they leave on the disk (saved at the end as
// --save-disk saves it), what they print, their exit statuses; what they
// refuse before anything reaches the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kdisk/kdisk_session.h"

namespace {

namespace fs = std::filesystem;
using kdisk_test::InTempDir;
using kdisk_test::KdiskRun;
using kdisk_test::KdiskSession;
using kdisk_test::second;
using reference::read_file;
using reference::write_file;

using Bytes = std::vector<std::uint8_t>;

Bytes patterned(std::size_t size, unsigned seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; i++) b[i] = std::uint8_t(i * 7 + seed + (i >> 8));
    return b;
}

// A session on a copy of `disk` (empty: the demo disk) whose disk is saved
// as disk_after() reads it.
struct WritingDesk {
    explicit WritingDesk(const std::string& disk = "", bool protect = false)
        : session(options(disk, protect)) {}
    static sim::SimOptions options(const std::string& disk, bool protect) {
        sim::SimOptions o = kdisk_test::disk_options(disk);
        o.write_protect = protect;
        o.save_disk_path = (fs::current_path() / "saved.d64").string();
        return o;
    }
    Bytes disk_after() {
        std::string error;
        EXPECT_TRUE(session.desk().finish(error)) << error;
        return read_file("saved.d64");
    }
    KdiskSession session;
};

// The demo disk's bytes, as a session with nothing written saves it.
Bytes demo_disk() {
    WritingDesk d;
    return d.disk_after();
}

using WriteCommands = InTempDir;

// Every size at a block's edges, an empty file and one of most of a disk,
// in each type. The drive keeps an empty file as one CR, and sends a file
// of one byte b back as b 00 02 b (measured on the real firmware), so
// those two come back so.
class PutThenGet : public InTempDir, public ::testing::WithParamInterface<const char*> {};

TEST_P(PutThenGet, GivesTheBytesBack) {
    const std::size_t sizes[] = {0, 1, 253, 254, 255, 150000};
    {
        const char* type = GetParam();
        fs::path blank = fs::current_path() / "blank.d64";
        ASSERT_EQ(std::system(
                      ("cc1541 -q -n BLANK -i BL " + blank.string() + " >/dev/null 2>&1").c_str()),
                  0);
        KdiskSession s(kdisk_test::disk_options(blank.string()));
        for (std::size_t size : sizes) {
            SCOPED_TRACE(size);
            const std::string name = "f" + std::to_string(size) + ".bin";
            write_file(name, patterned(size, unsigned(size)));
            const KdiskRun put = s.run({"1", "put", "--type", type, name});
            EXPECT_EQ(put.status, 0) << put.err;
            EXPECT_NE(put.out.find("as \"F" + std::to_string(size) + "\""), std::string::npos)
                << put.out;
            EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(s.machine()));
        }
        for (std::size_t size : sizes) {
            SCOPED_TRACE(size);
            const KdiskRun get = s.run({"1", "get", "F" + std::to_string(size), "back.bin"});
            ASSERT_EQ(get.status, 0) << get.err;
            Bytes want = size ? patterned(size, unsigned(size)) : Bytes{'\r'};
            if (want.size() == 1) want = {want[0], 0x00, 0x02, want[0]};
            EXPECT_EQ(read_file("back.bin"), want);
        }
        const KdiskRun dir = s.run({"1", "dir"});
        const std::string listed = std::string(type) == "prg"   ? "PRG"
                                   : std::string(type) == "seq" ? "SEQ"
                                                                : "USR";
        EXPECT_NE(dir.out.find("\"F150000\"          " + listed), std::string::npos) << dir.out;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, PutThenGet, ::testing::Values("prg", "seq", "usr"));

// The type by the file's extension, the name by the file's, in capitals.
TEST_F(WriteCommands, PutNamesAndTypesByThePcFile) {
    write_file("notes.seq", patterned(10, 1));
    write_file("game.PRG", patterned(10, 2));
    write_file("data", patterned(10, 3));
    KdiskSession s;
    EXPECT_EQ(s.run({"1", "put", "notes.seq"}).status, 0);
    EXPECT_EQ(s.run({"1", "put", "game.PRG"}).status, 0);
    EXPECT_EQ(s.run({"1", "put", "data", "Own name"}).status, 0);
    const std::string dir = s.run({"1", "dir"}).out;
    EXPECT_NE(dir.find("\"NOTES\"            SEQ"), std::string::npos) << dir;
    EXPECT_NE(dir.find("\"GAME\"             PRG"), std::string::npos) << dir;
    EXPECT_NE(dir.find("\"Own name\"         PRG"), std::string::npos) << dir;
    // A name the disk holds: the drive's 63, nothing written.
    const KdiskRun again = s.run({"1", "put", "notes.seq"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("63, FILE EXISTS"), std::string::npos) << again.err;
}

struct ImageCase {
    const char* what;
    std::string cc1541_options;  // empty: the demo disk
    int files;
    std::size_t file_size;
    bool standard;  // --standard: the drive's block commands, not the drive code
    int status;  // a 40-track disk the standard way: its tracks 36-40 are past the block commands
};

const ImageCase image_cases[] = {
    {"demo", "", 0, 0, false, 0},
    {"demo_standard", "", 0, 0, true, 0},
    {"full_cc1541", "-n FULL -i FU", 6, 27000, false, 0},
    {"full_cc1541_standard", "-n FULL -i FU", 6, 27000, true, 0},
    {"forty_tracks", "-4 -n FORTY -i FT", 3, 9000, false, 0},
    {"forty_tracks_standard", "-4 -n FORTY -i FT", 3, 9000, true, 4},
};

class WriteImage : public InTempDir, public ::testing::WithParamInterface<ImageCase> {};

// An image written onto another disk: every sector of it is on the disk
// afterwards, whatever the disk held, and a read gives the image back.
TEST_P(WriteImage, LeavesTheDiskEqualToTheImage) {
    {
        const ImageCase& c = GetParam();
        Bytes image;
        if (c.cc1541_options.empty()) {
            image = demo_disk();
        } else {
            reference::TempDir dir;
            std::vector<reference::NewFile> files;
            for (int i = 0; i < c.files; i++)
                files.push_back({"file " + std::to_string(i), "", c.file_size});
            image = read_file(reference::make_cc1541_disk(dir, c.cc1541_options, files));
        }
        write_file("x.d64", image);
        // Onto a disk of other contents: a blank one, or the demo disk.
        fs::path other = fs::current_path() / "other.d64";
        ASSERT_EQ(std::system(("cc1541 -q " + std::string(image.size() > 174848 ? "-4 " : "") +
                               "-n OTHER -i OT " + other.string() + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        WritingDesk d(other.string());
        std::vector<std::string> args = {"1", "write", "--yes", "x.d64"};
        if (c.standard) args.insert(args.begin(), "--standard");
        const KdiskRun r = d.session.run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out.find("using the standard protocol"), std::string::npos) << r.out;
        if (c.status == 0) {
            const std::string sectors = image.size() > 174848 ? "768" : "683";
            EXPECT_NE(r.out.find(sectors + " sectors written and read back equal"),
                      std::string::npos)
                << r.out;
            // kdisk's own read of the disk gives the image back.
            const KdiskRun back = d.session.run(
                {"-q", "--tracks", image.size() > 174848 ? "40" : "35", "1", "read", "y.d64"});
            EXPECT_EQ(back.status, 0) << back.err;
            EXPECT_EQ(read_file("y.d64"), image);
            EXPECT_EQ(d.disk_after(), image);
        } else {
            // Tracks 1-35 are the image's; 36-40 said to be not written.
            const Bytes after = d.disk_after();
            ASSERT_EQ(after.size(), image.size());
            EXPECT_TRUE(std::equal(image.begin(), image.begin() + 174848, after.begin()));
            EXPECT_NE(r.err.find("(85 sectors): tracks 36-40"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(KdiskSession::files_closed_and_keyboard_on(d.session.machine()));
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, WriteImage, ::testing::ValuesIn(image_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// After a write the drive's DOS works with the BAM as written, not the one
// it read before: a file put on the disk afterwards goes beside the
// image's files, and the blocks free are the image's less the new file's
// (the old BAM written back would lose the image's files' blocks). Both
// ways of writing; the drive code's read-back of a few sectors (through
// its jobs, no new start) as well as of a whole disk.
TEST_F(WriteCommands, AWriteLeavesTheDosWithTheBamAsWritten) {
    reference::TempDir dir;
    const Bytes full =
        read_file(reference::make_cc1541_disk(dir, "-n image -i im", {{"first", "", 5000}}));
    Bytes few = full;  // only track 17 (the file) and 18 (BAM, directory) written
    Bytes errors(683, 0x02);
    for (int i = 21 * 16; i < 21 * 17 + 19; i++) errors[std::size_t(i)] = 0x01;
    few.insert(few.end(), errors.begin(), errors.end());
    write_file("full.d64", full);
    write_file("few.d64", few);
    write_file("new.prg", patterned(2000, 4));  // 8 blocks
    const struct {
        const char* image;
        bool standard;
    } cases[] = {{"few.d64", false}, {"few.d64", true}, {"full.d64", false}};
    for (const auto& [image, standard] : cases) {
        SCOPED_TRACE(std::string(image) + (standard ? " --standard" : ""));
        KdiskSession s;
        std::vector<std::string> args = {"1", "write", "--yes", image};
        if (standard) args.insert(args.begin(), "--standard");
        ASSERT_EQ(s.run(args).status, 0);
        const std::string image_dir = s.run({"1", "dir"}).out;
        ASSERT_NE(image_dir.find("\"FIRST\""), std::string::npos) << image_dir;
        ASSERT_EQ(s.run({"1", "put", "new.prg"}).status, 0);
        const std::string dir_after = s.run({"1", "dir"}).out;
        EXPECT_NE(dir_after.find("\"IMAGE "), std::string::npos) << dir_after;
        EXPECT_NE(dir_after.find("\"FIRST\""), std::string::npos) << dir_after;
        EXPECT_NE(dir_after.find("\"NEW\""), std::string::npos) << dir_after;
        EXPECT_NE(dir_after.find("636 BLOCKS FREE."), std::string::npos) << dir_after;
    }
}

// A D64 with error bytes: the sectors marked bad are left as the disk has
// them, and listed; every other one written.
TEST_F(WriteCommands, WriteLeavesTheSectorsAnErrorByteMarks) {
    Bytes image = patterned(174848, 5);
    // A directory the drive can list is not needed: sectors are sectors.
    Bytes errors(683, 0x01);
    errors[0] = 0x05;                 // 1/0
    errors[21 * 17 + 3] = 0x02;       // 18/3
    errors[21 * 17 + 19 * 7] = 0x09;  // 25/0
    image.insert(image.end(), errors.begin(), errors.end());
    write_file("x.d64", image);
    const Bytes before = demo_disk();
    WritingDesk d;
    const KdiskRun r = d.session.run({"1", "write", "-y", "x.d64"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("left as the disk had them (error bytes in the image) (3 sectors): "
                         "1/0, 18/3, 25/0"),
              std::string::npos)
        << r.err;
    const Bytes after = d.disk_after();
    ASSERT_EQ(after.size(), 174848u);
    for (std::size_t i = 0; i < 683; i++) {
        const auto from = std::ptrdiff_t(i * 256);
        const Bytes& want = errors[i] == 0x01 ? image : before;
        EXPECT_TRUE(
            std::equal(after.begin() + from, after.begin() + from + 256, want.begin() + from))
            << "sector " << i;
    }
}

// Each writing command on a protected disk: refused before anything is
// sent, with the drive's code, exit status 2, the disk as it was.
TEST_F(WriteCommands, AProtectedDiskIsRefusedByEveryWritingCommand) {
    write_file("x.d64", patterned(174848, 9));
    write_file("f.prg", patterned(100, 1));
    const Bytes before = demo_disk();
    const std::vector<std::vector<std::string>> commands = {{"write", "--yes", "x.d64"},
                                                            {"put", "f.prg"},
                                                            {"format", "NEW,ID"},
                                                            {"format", "--quick", "NEW"},
                                                            {"scratch", "HELLO"},
                                                            {"rename", "NEW", "HELLO"},
                                                            {"validate"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
        WritingDesk d("", true);
        std::vector<std::string> args = {"1"};
        args.insert(args.end(), command.begin(), command.end());
        const KdiskRun r = d.session.run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("write-protected"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("26, WRITE PROTECT ON"), std::string::npos) << r.err;
        EXPECT_EQ(d.disk_after(), before);
    }
}

// What is refused before the port is touched: names the drive would read
// as syntax, images that are no D64, a write nobody agreed to.
TEST_F(WriteCommands, RefusalsLeaveTheDiskAlone) {
    write_file("f.prg", patterned(100, 1));
    write_file("short.d64", patterned(1000, 1));
    write_file("x.d64", patterned(174848, 1));
    const Bytes before = demo_disk();
    struct Refusal {
        std::vector<std::string> args;
        const char* said;
    };
    const Refusal refusals[] = {
        {{"put", "f.prg", "A,S,W"}, "comma"},
        {{"put", "f.prg", "X:Y"}, "colon"},
        {{"put", "f.prg", "GAME*"}, "pattern"},
        {{"put", "f.prg", "SEVENTEEN CHARSXX"}, "16 characters"},
        {{"put", "nothing.prg"}, "no regular file"},
        {{"rename", "A=B", "HELLO"}, "\"=\""},
        {{"rename", "NEW", "HEL:LO"}, "colon"},
        {{"scratch", "HELLO,README"}, "comma"},
        {{"format", "NAME"}, "NAME,ID"},
        {{"format", "NAME,IDX"}, "one or two"},
        {{"format", "--quick", "NAME,ID"}, "keeps the disk's ID"},
        {{"format", "NA:ME,ID"}, "colon"},
        {{"write", "short.d64"}, "no D64 image"},
        {{"write", "x.d64"}, "--yes"},  // the output is no terminal
        {{"write", "--yes", "."}, "no regular file"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        WritingDesk d;
        std::vector<std::string> args = {"1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const KdiskRun r = d.session.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(d.disk_after(), before);
    }
}

// The drive's own commands through kdisk, with their answers.
TEST_F(WriteCommands, FormatScratchRenameValidate) {
    WritingDesk d;
    KdiskSession& s = d.session;
    KdiskRun r = s.run({"1", "scratch", "HELLO", "READ*"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "01, FILES SCRATCHED,02,00\n");
    r = s.run({"1", "rename", "PROGRAM", "BIG PROGRAM"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = s.run({"1", "rename", "X", "NOPE"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("62, FILE NOT FOUND"), std::string::npos) << r.err;
    std::string dir = s.run({"1", "dir"}).out;
    EXPECT_EQ(dir.find("HELLO"), std::string::npos) << dir;
    EXPECT_EQ(dir.find("README"), std::string::npos) << dir;
    EXPECT_NE(dir.find("\"PROGRAM\""), std::string::npos) << dir;
    EXPECT_EQ(s.run({"1", "validate"}).status, 0);

    r = s.run({"1", "format", "--quick", "RENAMED"});
    EXPECT_EQ(r.status, 0) << r.err;
    dir = s.run({"1", "dir"}).out;
    EXPECT_NE(dir.find("\"RENAMED         \" KD 2A"), std::string::npos) << dir;

    // A full format keeps the drive off the bus for over a minute; its
    // answer is waited for.
    r = s.run({"1", "format", "TEST,AB"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "00, OK,00,00\n");
    EXPECT_GT(r.took, 70 * second);
    dir = s.run({"1", "dir"}).out;
    EXPECT_EQ(dir, "0    \"TEST            \" AB 2A\n664 BLOCKS FREE.\n");
}

}  // namespace
