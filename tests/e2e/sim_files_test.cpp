// The files kestrel-sim is given: a disk image that is no regular file, an
// output that would overwrite an input, and outputs that cannot be written.
// Each ends with one line on standard error and exit status 2, never with
// an abort, a hang or a lost file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "drive/disk/demo_disk.h"
#include "tests/e2e/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::count;
using e2e::run;
using reference::quoted;

std::vector<std::uint8_t> patterned_image() {
    std::vector<std::uint8_t> bytes(174848);
    for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = std::uint8_t(i * 7 + i / 256);
    return bytes;
}

void expect_refused(const e2e::Run& r, const std::string& what, const std::string& args) {
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(count(r.err, "\n"), 1) << args << r.err;
    EXPECT_EQ(r.err.rfind("kestrel-sim: ", 0), 0u) << args << r.err;
    EXPECT_NE(r.err.find(what), std::string::npos) << args << r.err;
}

// A shell command line with kestrel-sim in it, run in `dir`; standard error
// is kept in the run's `err`, and `out` is whatever `out` names in `dir`.
e2e::Run run_in(const fs::path& dir, const std::string& line) {
    e2e::Run r;
    const std::string cmd = "cd " + quoted(dir.string()) + " && " + line + " 2>err";
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = sigrok::slurp((dir / "out").string());
    r.err = sigrok::slurp((dir / "err").string());
    return r;
}

std::string sim() {
    return e2e::time_limited(quoted(e2e::program()));
}

TEST(DiskFile, WhatIsNoRegularImageFileIsRefusedUnread) {
    reference::TempDir dir;
    const fs::path fifo = dir.path / "fifo.d64";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: reading it whole would take a gigabyte; its size alone refuses it.
    const fs::path huge = dir.path / "huge.d64";
    reference::write_file(huge, {});
    fs::resize_file(huge, std::uintmax_t(1) << 30);
    const fs::path one_too_many = dir.path / "long.d64";
    reference::write_file(one_too_many, std::vector<std::uint8_t>(197377));
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {dir.path.string(), "a directory"},
        {".", "a directory"},
        {"/dev/zero", "a device"},
        {fifo.string(), "a FIFO"},
        {huge.string(), "1073741824 bytes"},
        {one_too_many.string(), "197377 bytes; the largest is 197376"},
        {(dir.path / "missing.d64").string(), "cannot be opened"},
        // A regular file whose read fails.
        {"/proc/self/clear_refs", "read failed"},
    };
    if (geteuid() != 0) {  // root reads a file whatever its mode
        const fs::path locked = dir.path / "locked.d64";
        reference::write_file(locked, patterned_image());
        fs::permissions(locked, fs::perms::none);
        cases.push_back({locked.string(), "cannot be opened"});
    }
    for (const Case& c : cases) {
        const std::string args = "--disk " + quoted(c.path) + " 1";
        expect_refused(run(args, "45"), c.reason, args);
    }
}

// However the trace file is named, it is refused when it is the disk image,
// and the image is left as it was.
TEST(DiskFile, ATraceFileThatIsTheDiskImageIsRefused) {
    reference::TempDir dir;
    const fs::path disk = dir.path / "victim.d64";
    const auto image = patterned_image();
    reference::write_file(disk, image);
    fs::create_hard_link(disk, dir.path / "hard.d64");
    fs::create_symlink(disk, dir.path / "link.d64");
    fs::create_directory(dir.path / "sub");
    const std::string d = dir.path.string();
    for (const auto& [disk_name, trace_name] : std::vector<std::pair<std::string, std::string>>{
             {d + "/victim.d64", d + "/victim.d64"},
             {d + "/victim.d64", d + "/./sub/../victim.d64"},
             {d + "/victim.d64", d + "/hard.d64"},
             {d + "/link.d64", d + "/victim.d64"},
             {d + "/hard.d64", d + "/link.d64"}}) {
        const std::string args =
            "--disk " + quoted(disk_name) + " --trace " + quoted(trace_name) + " 1";
        expect_refused(run(args, "45"), "is the disk image", args);
        EXPECT_EQ(reference::read_file(disk), image) << args;
    }
    // A trace beside it is written as usual.
    const auto fine =
        run("--disk " + quoted(disk.string()) + " --trace " + quoted(d + "/bus.vcd") + " 1", "45");
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(reference::read_file(disk), image);
    EXPECT_EQ(sigrok::slurp(d + "/bus.vcd").rfind("$timescale", 0), 0u);
}

// A trace that would be the image item (3) writes (under any name, and
// before it exists) is refused, as the disk image is: the two would mix.
TEST(DiskFile, ATraceFileThatIsItem3sImageIsRefused) {
    reference::TempDir dir;
    fs::create_directory(dir.path / "sub");
    const std::string d = dir.path.string();
    for (const std::string& trace :
         {std::string("testdisk.d64"), std::string("./testdisk.d64"), d + "/testdisk.d64",
          std::string("sub/../testdisk.d64"), std::string("link.vcd")}) {
        if (trace == "link.vcd") {
            reference::write_file(dir.path / "testdisk.d64", {1});
            fs::create_symlink(dir.path / "testdisk.d64", dir.path / "link.vcd");
        }
        const auto r = run("--trace " + quoted(trace) + " 1", "5", dir.path);
        expect_refused(r, "which item (3) writes", trace);
    }
    EXPECT_EQ(reference::read_file(dir.path / "testdisk.d64"), (std::vector<std::uint8_t>{1}));
    // testdisk.d64 elsewhere is just a file name.
    const auto fine = run("--trace " + quoted(d + "/sub/testdisk.d64") + " 1", "5");
    EXPECT_EQ(fine.status, 0) << fine.err;
}

// Inputs are checked before any output file is opened: a refused disk
// leaves an existing trace file as it was.
TEST(DiskFile, ARefusedDiskLeavesTheTraceFileAlone) {
    reference::TempDir dir;
    const fs::path trace = dir.path / "old.vcd";
    reference::write_file(trace, {'o', 'l', 'd'});
    for (const std::string& disk :
         {std::string("/dev/zero"), dir.path.string(), (dir.path / "missing.d64").string()}) {
        const std::string args = "--disk " + quoted(disk) + " --trace " + quoted(trace) + " 1";
        const auto r = run(args, "45");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(sigrok::slurp(trace.string()), "old") << args;
    }
}

// Item (3) replaces testdisk.d64 in the current directory: that file is
// never the disk in the drive, whatever it is called on the command line.
TEST(DiskFile, TheImageThatItemThreeWritesIsNotTheDiskInTheDrive) {
    reference::TempDir dir;
    const auto image = patterned_image();
    reference::write_file(dir.path / "testdisk.d64", image);
    fs::create_symlink(dir.path / "testdisk.d64", dir.path / "mine.d64");
    for (const char* name : {"testdisk.d64", "./testdisk.d64", "mine.d64"}) {
        const auto r = run_in(dir.path, "printf 35 | " + sim() + " --disk " + name + " 1 >out");
        expect_refused(r, "which item (3) replaces", name);
        EXPECT_EQ(reference::read_file(dir.path / "testdisk.d64"), image) << name;
    }
    // A copy of it is fine.
    fs::copy_file(dir.path / "testdisk.d64", dir.path / "copy.d64");
    const auto r = run_in(dir.path, "printf 5 | " + sim() + " --disk copy.d64 1 >out");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Outputs, ATraceThatCannotBeWrittenInFullFails) {
    const auto r = run("--trace /dev/full 1", "45");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestrel-sim: the trace file /dev/full could not be written in full\n");
    // The program itself ran to its end.
    EXPECT_NE(r.out.find("\n73,CBM DOS V2.6 1541,00,00\n"), std::string::npos) << r.out;
}

TEST(Outputs, StandardOutputThatCannotBeWrittenFails) {
    reference::TempDir dir;
    struct Case {
        const char* line;
        const char* message;
    };
    for (const Case& c : {
             Case{" 1 <in >/dev/full", "kestrel-sim: cannot write standard output"},
             Case{" 1 <in >&-", "kestrel-sim: standard output is closed"},
             Case{" --help >/dev/full", "kestrel-sim: cannot write standard output"},
             Case{" <in >/dev/full", "kestrel-sim: cannot write standard output"},  // usage
             // Closed, it is refused before a trace file could take its place.
             Case{" --trace t.vcd 1 <in >&-", "kestrel-sim: standard output is closed"},
         }) {
        reference::write_file(dir.path / "in", {'4', '5'});
        const auto r = run_in(dir.path, sim() + c.line);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.line << r.err;
        EXPECT_EQ(count(r.err, "\n"), 1) << c.line << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.path / "t.vcd"));
}

// --save-disk: the disk as the drive left it, saved at the end to a file of
// its own; the image named with --disk is never written.
TEST(SaveDisk, TheDiskAsTheDriveLeftItIsSavedBesideTheImageNamed) {
    reference::TempDir dir;
    const auto image = sim::make_demo_disk().file_bytes();
    reference::write_file(dir.path / "in.d64", image);
    const auto r =
        run_in(dir.path, "printf 1245 | " + sim() + " --disk in.d64 --save-disk saved.d64 1 >out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(reference::read_file(dir.path / "in.d64"), image);
    EXPECT_EQ(reference::read_file(dir.path / "saved.d64"), image);  // KESTREL only reads
    // Written whole under another name first: nothing else is left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"err", "in.d64", "out", "saved.d64"}));
    // An existing file is replaced; the built-in disk can be saved too.
    const auto again = run_in(dir.path, "printf 5 | " + sim() + " --save-disk saved.d64 1 >out");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(reference::read_file(dir.path / "saved.d64"), image);
}

TEST(SaveDisk, AFileThatIsAnInputOrAnotherOutputIsRefused) {
    reference::TempDir dir;
    const auto image = patterned_image();
    reference::write_file(dir.path / "in.d64", image);
    fs::create_symlink(dir.path / "in.d64", dir.path / "link.d64");
    fs::create_directory(dir.path / "sub");
    struct Case {
        std::string options;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"--disk in.d64 --save-disk in.d64", "is the disk image in.d64"},
        {"--disk in.d64 --save-disk ./sub/../in.d64", "is the disk image in.d64"},
        {"--disk in.d64 --save-disk link.d64", "is the disk image in.d64"},
        {"--disk link.d64 --save-disk in.d64", "is the disk image link.d64"},
        {"--trace bus.vcd --save-disk bus.vcd", "is the trace file bus.vcd"},
        {"--save-disk testdisk.d64", "which item (3) replaces"},
        {"--save-disk ./testdisk.d64", "which item (3) replaces"},
        {"--save-disk sub", "a directory"},
        {"--save-disk /dev/null", "a device"},
        {"--save-disk missing/saved.d64", "cannot be written"},
        {"--no-drive --save-disk saved.d64", "no disk to save"},
        {"--save-disk=", "--save-disk needs a file name"},
    };
    for (const Case& c : cases) {
        const auto r = run_in(dir.path, "printf 5 | " + sim() + " " + c.options + " 1 >out");
        expect_refused(r, c.reason, c.options);
        EXPECT_EQ(reference::read_file(dir.path / "in.d64"), image) << c.options;
        EXPECT_FALSE(fs::exists(dir.path / "bus.vcd")) << c.options;
        EXPECT_FALSE(fs::exists(dir.path / "testdisk.d64")) << c.options;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 5)
        << "no file made besides in.d64, link.d64, sub, out and err";
}

// A covered tab changes nothing that KESTREL does: it only reads.
TEST(SaveDisk, WriteProtectChangesNothingKestrelDoes) {
    std::vector<std::string> outputs;
    for (const char* option : {"", " --write-protect"}) {
        const auto r = run(std::string(option) + " 1", "124245");
        EXPECT_EQ(r.status, 0) << option << r.err;
        outputs.push_back(r.out);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Item (3) reads the whole disk as it is.
    reference::TempDir dir;
    const auto r = run_in(dir.path, "printf 35 | " + sim() + " --write-protect 1 >out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reference::read_file(dir.path / "testdisk.d64"), sim::make_demo_disk().file_bytes());
}

}  // namespace
