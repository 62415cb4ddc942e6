// kdisk run in-process on a simulated desk made from kdisk-sim's options,
// as kdisk-sim runs it: one command line a run, on the same desk (so a
// fault can go away between two runs and the drive keep its state). What
// each run leaves is kept for the checks: standard output and error, the
// exit status, the virtual time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "kdisk/kdisk.h"
#include "platform/console/terminal.h"
#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

namespace kdisk_test {

constexpr sim::Nanos ms = 1'000'000, second = 1'000'000'000;

struct KdiskRun {
    int status = -1;
    std::string out, err;
    sim::Nanos started = 0, took = 0;  // virtual time
};

class KdiskSession {
  public:
    explicit KdiskSession(const sim::SimOptions& options = {}) : desk_(options) {
        in_fd_ = open("/dev/null", O_RDONLY);
        out_path_ = (dir_.path / "out.txt").string();
        err_path_ = (dir_.path / "err.txt").string();
        out_fd_ = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        host::replace_program_console(in_fd_, out_fd_);
        host::program_console().keep_output_as_printed();
    }
    ~KdiskSession() {
        host::close_program_console();
        close(in_fd_);
        close(out_fd_);
    }

    sim::Machine& machine() { return desk_.machine(); }
    sim::Desk& desk() { return desk_.desk(); }

    // `args` without the program's name.
    KdiskRun run(std::vector<std::string> args) {
        host::program_console().flush();
        const auto out_from = std::filesystem::file_size(out_path_);
        std::fflush(stderr);
        const int saved_err = dup(STDERR_FILENO);
        const int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err_fd, STDERR_FILENO);
        close(err_fd);

        args.insert(args.begin(), "kdisk");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        KdiskRun r;
        r.started = machine().now();
        r.status = kdisk_main(int(args.size()), argv.data());
        r.took = machine().now() - r.started;

        host::program_console().flush();
        std::fflush(stderr);
        dup2(saved_err, STDERR_FILENO);
        close(saved_err);
        const auto out = reference::read_file(out_path_);
        r.out.assign(out.begin() + std::ptrdiff_t(out_from), out.end());
        const auto err = reference::read_file(err_path_);
        r.err.assign(err.begin(), err.end());
        return r;
    }

    // What every run must leave: no logical file open, the keyboard on.
    static bool files_closed_and_keyboard_on(sim::Machine& m) {
        return test::files_closed_and_keyboard_on(m);
    }

  private:
    reference::TempDir dir_;
    test::SimDesk desk_;
    std::string out_path_, err_path_;
    int in_fd_ = -1, out_fd_ = -1;
};

// A fresh desk with the disk image at `path` (empty: the demo disk).
inline sim::SimOptions disk_options(const std::string& path = "") {
    sim::SimOptions o;
    o.disk_path = path;
    return o;
}

// Runs the test body in a directory of its own, where files are written.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(cwd_.path);
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    // The names in the current directory, sorted.
    static std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    reference::TempDir cwd_;
    std::filesystem::path previous_;
};

}  // namespace kdisk_test
