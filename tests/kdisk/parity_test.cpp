// KDISK.COM, in the CPU emulator on the same simulated PC and drive, against
// kdisk-sim: the same command line must give the same output, messages, exit
// status and files (names compared without case: DOS has none). The DOS
// switches give what their POSIX forms give.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drive/disk/d64_writer.h"
#include "drive/disk/demo_disk.h"
#include "testkit/reference_tools.h"
#include "testkit/sigrok_decode.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string out, err;
    std::map<std::string, std::vector<std::uint8_t>> files;  // by lower-case name
};

using Inputs = std::map<std::string, std::vector<std::uint8_t>>;

// `inputs` are files put in the directory the program runs in.
ProgramRun run(const std::string& program, const std::string& args, const Inputs& inputs = {}) {
    reference::TempDir dir;
    const auto work = dir.path / "work";
    fs::create_directory(work);
    for (const auto& [name, bytes] : inputs) reference::write_file(work / name, bytes);
    const auto out = dir.path / "out", err = dir.path / "err";
    const std::string cmd = "cd " + reference::quoted(work.string()) + " && " +
                            reference::quoted(std::string(KESTREL_BINARY_DIR) + "/" + program) +
                            " " + args + " </dev/null >" + out.string() + " 2>" + err.string();
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = sigrok::slurp(out.string());
    r.err = sigrok::slurp(err.string());
    for (const auto& e : fs::directory_iterator(work)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        r.files[name] = reference::read_file(e.path());
    }
    return r;
}

// KDISK.COM's run, for a closer look.
ProgramRun expect_same(const std::string& com_args, const std::string& sim_args,
                       const Inputs& inputs = {}) {
    const ProgramRun sim = run("kdisk-sim", sim_args, inputs);
    const ProgramRun com = run("kdisk-com-sim", com_args, inputs);
    const std::string what = "KDISK.COM '" + com_args + "', kdisk-sim '" + sim_args + "'";
    EXPECT_EQ(com.out, sim.out) << what;
    EXPECT_EQ(com.err, sim.err) << what;
    EXPECT_EQ(com.status, sim.status) << what;
    EXPECT_TRUE(com.files == sim.files) << what << ": the files differ";
    return com;
}

// A small disk with a bad sector in a file and a name the PC must change.
const std::string& damaged_disk() {
    static reference::TempDir dir;
    static const std::string path = [] {
        sim::D64Writer w("PARITY", "PA");
        std::vector<std::uint8_t> data(600);
        for (std::size_t i = 0; i < data.size(); i++) data[i] = std::uint8_t(i * 5 + 1);
        w.add_file("GOOD ONE", sim::file_prg, data);
        const auto bad = w.add_file("BAD", sim::file_seq, data);
        const auto first = w.image().sector(bad->track, bad->sector);
        w.set_error(first[0], first[1], 0x05);
        const std::string p = (dir.path / "damaged.d64").string();
        reference::write_file(p, w.image().file_bytes());
        return p;
    }();
    return path;
}

TEST(KdiskParity, EveryCommandAsKdiskSimRunsIt) {
    const std::string disk = "--disk " + damaged_disk() + " ";
    for (const std::string args :
         {"1 dir", "1 dir --machine", "1 status", "1 status --machine", "1 command I",
          "1 command X", "1 command UJ", "1 identify", "1 -q identify", "1 get HELLO",
          "1 get 'B*' BIG.PRG", "1 get NOPE", "1 get 'A,S,W'", "--no-drive 1 dir",
          "--no-drive 1 get TINY", "1 read X.D64"}) {
        expect_same(args, args);
    }
    for (const std::string args : {"1 dir", "1 get 'GOOD ONE'", "1 get BAD", "1 get BAD O.SEQ"})
        expect_same(disk + args, disk + args);
    // The part kept is named by each platform's rule: NAME.part, or on DOS
    // the extension .PRT.
    const std::string keep = disk + "1 --keep-partial get BAD B.SEQ";
    const ProgramRun sim = run("kdisk-sim", keep);
    const ProgramRun com = run("kdisk-com-sim", keep);
    EXPECT_EQ(sim.status, 3);
    EXPECT_EQ(com.status, 3);
    ASSERT_EQ(sim.files.count("b.seq.part"), 1u);
    ASSERT_EQ(com.files.count("b.prt"), 1u);
    EXPECT_EQ(com.files.at("b.prt"), sim.files.at("b.seq.part"));
}

// The writing commands, each with the disk it leaves saved beside the
// output. The image written has error bytes for all but its first tracks,
// so that the CPU emulator has a few dozen sectors to write, not 683.
TEST(KdiskParity, EveryWritingCommandLeavesTheSameDisk) {
    std::vector<std::uint8_t> image(174848);
    for (std::size_t i = 0; i < image.size(); i++) image[i] = std::uint8_t(i * 3 + (i >> 8));
    std::vector<std::uint8_t> errors(683, 0x02);
    for (int i = 0; i < 30; i++) errors[std::size_t(i)] = 0x01;
    image.insert(image.end(), errors.begin(), errors.end());
    std::vector<std::uint8_t> file(700);
    for (std::size_t i = 0; i < file.size(); i++) file[i] = std::uint8_t(i * 11);
    const Inputs inputs = {{"x.d64", image}, {"f.prg", file}, {"n.seq", {}}};
    const std::string save = "--save-disk saved.d64 ";
    for (const std::string args :
         {"1 write --yes x.d64", "1 write x.d64", "1 put f.prg", "1 put --type usr f.prg OTHER",
          "1 put n.seq", "1 put f.prg HELLO", "1 format --quick NEW", "1 format TEST,AB",
          "1 scratch 'HEL*' README", "1 rename NEW HELLO", "1 rename NEW NOPE", "1 validate",
          "--write-protect 1 put f.prg", "--write-protect 1 write --yes x.d64",
          "--drive-off-at 3000 1 put f.prg"})
        expect_same(save + args, save + args, inputs);
}

// The drive code's write through KDISK.COM, with the DOS timer interrupt
// taking 200 us of every 54.9 ms tick in the middle of the blocks' edges:
// the same output, status and saved disk as kdisk-sim's, the image's
// sectors on it, and no fall back to the drive's block commands.
TEST(KdiskParity, TheFastWriteWithTheDosTimerInterruptRunning) {
    std::vector<std::uint8_t> image(174848);
    for (std::size_t i = 0; i < image.size(); i++) image[i] = std::uint8_t(i * 5 + (i >> 8) * 7);
    std::vector<std::uint8_t> errors(683, 0x02);
    for (int i = 0; i < 30; i++) errors[std::size_t(i)] = 0x01;
    std::vector<std::uint8_t> file = image;
    file.insert(file.end(), errors.begin(), errors.end());
    const std::string args = "--irq-us 200 --save-disk saved.d64 1 write --yes x.d64";
    const ProgramRun com = expect_same(args, args, {{"x.d64", file}});
    EXPECT_EQ(com.status, 0) << com.err;
    EXPECT_EQ(com.out.find("standard protocol"), std::string::npos) << com.out;
    ASSERT_EQ(com.files.count("saved.d64"), 1u);
    const auto& saved = com.files.at("saved.d64");
    ASSERT_EQ(saved.size(), 174848u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 30 * 256, saved.begin()));
}

// Under a memory manager (V86 mode) KDISK.COM has only what is left of its
// data segment for files: a small file still goes on the disk, and an image
// that does not fit is refused as out of memory, not as an unreadable file.
TEST(KdiskParity, WritingUnderAMemoryManager) {
    const Inputs inputs = {{"f.prg", std::vector<std::uint8_t>(700, 0x42)},
                           {"x.d64", std::vector<std::uint8_t>(174848, 0)}};
    const ProgramRun put = run("kdisk-com-sim", "--dos-v86 1 put f.prg", inputs);
    EXPECT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(put.out, "f.prg: 700 bytes as \"F\" (PRG)\n");
    const ProgramRun write = run("kdisk-com-sim", "--dos-v86 1 write --yes x.d64", inputs);
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(write.err, "kdisk: write: out of memory for x.d64\n");
}

// The whole-disk read through KDISK.COM's drive code, with the DOS timer
// interrupt taking 200 us of every 54.9 ms tick in the middle of the fast
// transfer's edges: the same output and image as kdisk-sim's, the disk's
// own bytes, and no fall back to the standard protocol; on the damaged disk
// the same error map.
TEST(KdiskParity, TheFastReadWithTheDosTimerInterruptRunning) {
    const std::string args = "--irq-us 200 1 read X.D64";
    const ProgramRun com = expect_same(args, args);
    EXPECT_EQ(com.status, 0) << com.err;
    EXPECT_EQ(com.out.find("standard protocol"), std::string::npos) << com.out;
    ASSERT_EQ(com.files.count("x.d64"), 1u);
    EXPECT_TRUE(com.files.at("x.d64") == sim::demo_disk_bytes()) << "the image is the disk";
}

TEST(KdiskParity, TheFastReadOfADamagedDisk) {
    const std::string args = "--irq-us 200 --disk " + damaged_disk() + " 1 read X.D64";
    const ProgramRun com = expect_same(args, args);
    EXPECT_EQ(com.status, 3) << com.err;
    ASSERT_EQ(com.files.count("x.d64"), 1u);
    EXPECT_EQ(com.files.at("x.d64").size(), 175531u) << "the image with its error map";
}

TEST(KdiskParity, UsageAndRefusals) {
    for (const std::string args : {"5 dir", "1 nonsense", "1 dir extra", "--bogus 1 dir",
                                   "--retries=x 1 dir", "1 command", "--version"}) {
        expect_same(args, args);
    }
    // The usage line names each platform's way to ask for help.
    for (const std::string args : {"", "1"}) {
        const ProgramRun sim = run("kdisk-sim", args);
        const ProgramRun com = run("kdisk-com-sim", args);
        EXPECT_EQ(sim.status, 1);
        EXPECT_EQ(com.status, 1);
        EXPECT_EQ(sim.err,
                  "usage: kdisk [OPTIONS] PORT COMMAND [ARGUMENTS] (kdisk --help lists them)\n");
        EXPECT_EQ(com.err,
                  "usage: kdisk [OPTIONS] PORT COMMAND [ARGUMENTS] (kdisk /? lists them)\n");
    }
}

// DOS users' switches: "/" with "=" or ":" for a value, in any case.
TEST(KdiskParity, DosSwitchesGiveWhatTheirPosixFormsGive) {
    struct Case {
        const char* dos;
        const char* posix;
    };
    for (const Case& c :
         {Case{"1 /Q identify", "1 -q identify"}, Case{"1 /quiet IDENTIFY", "1 --quiet identify"},
          Case{"/MACHINE 1 DIR", "--machine 1 dir"},
          Case{"--drive-device 9 /D:9 1 status", "--drive-device 9 -d 9 1 status"},
          Case{"--drive-device 10 /DEVICE=10 1 status", "--drive-device 10 --device=10 1 status"},
          Case{"/RETRIES=x 1 dir", "--retries=x 1 dir"}, Case{"/BOGUS 1 dir", "--bogus 1 dir"}}) {
        const ProgramRun dos = run("kdisk-com-sim", c.dos);
        const ProgramRun posix = run("kdisk-sim", c.posix);
        EXPECT_EQ(dos.status, posix.status) << c.dos;
        if (dos.status == 0) {
            EXPECT_EQ(dos.out, posix.out) << c.dos;
        } else {
            EXPECT_NE(dos.err, "") << c.dos;
        }
    }
    // On DOS the help shows the switches, and /? asks for it.
    const ProgramRun help = run("kdisk-com-sim", "/?");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"/RETRIES=N", "/Q, /QUIET", "/NO-PROGRESS", "Exit status"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

}  // namespace
