// kdisk's read run in-process on a simulated desk made from kestrel-sim's
// options: the drive, its disk and the faults as the options say, the
// program's output in a file, the image in a directory of the test's own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/disk/d64_image.h"
#include "kdisk/options.h"
#include "kdisk/read_command.h"
#include "platform/console/terminal.h"
#include "testkit/read_options.h"
#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

namespace rescue {

namespace fs = std::filesystem;
constexpr sim::Nanos ms = 1'000'000, second = 1'000'000'000;

using test::plain_read_options;
// The command line's defaults: the fast read.
inline kdisk_options plain_options() {
    return plain_read_options();
}
// The same with --standard: the drive's own protocol.
inline kdisk_options standard_options() {
    kdisk_options o = plain_read_options();
    o.standard = true;
    return o;
}

struct ReadRun {
    int status = -1;
    std::string text;         // what the read printed
    sim::Nanos took = 0;      // virtual time of kdisk_read
    sim::Nanos ended_at = 0;  // virtual time when it returned
    bool image_exists = false;
    std::vector<std::uint8_t> image;
    std::vector<std::string> files;  // every name in the directory afterwards
};

// One desk and its console, the image going to `dir()/image.d64`.
class ReadDesk {
  public:
    explicit ReadDesk(const sim::SimOptions& options) : desk_(options) {
        in_fd_ = open("/dev/null", O_RDONLY);
        out_path_ = (out_dir_.path / "screen.txt").string();
        out_fd_ = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        host::replace_program_console(in_fd_, out_fd_);
        EXPECT_NE(bus_init(1, 1), 0);
    }
    ~ReadDesk() {
        host::close_program_console();
        close(in_fd_);
        close(out_fd_);
    }

    sim::Machine& machine() { return desk_.machine(); }
    sim::Desk& desk() { return desk_.desk(); }
    fs::path dir() const { return image_dir_.path; }
    std::string image_path() const { return (image_dir_.path / "image.d64").string(); }

    ReadRun read(const kdisk_options& options, const std::string& name = "") {
        const std::string image = name.empty() ? image_path() : name;
        host::program_console().flush();
        const auto from = fs::file_size(out_path_);
        ReadRun r;
        const sim::Nanos start = machine().now();
        r.status = kdisk_read(options, image.c_str());
        r.ended_at = machine().now();
        r.took = r.ended_at - start;
        host::program_console().flush();
        const auto bytes = reference::read_file(out_path_);
        r.text.assign(bytes.begin() + std::ptrdiff_t(from), bytes.end());
        r.image_exists = fs::exists(fs::symlink_status(image));
        if (r.image_exists && fs::is_regular_file(fs::symlink_status(image)))
            r.image = reference::read_file(image);
        for (const auto& e : fs::directory_iterator(image_dir_.path))
            r.files.push_back(e.path().filename().string());
        std::sort(r.files.begin(), r.files.end());
        return r;
    }

    // All the program has printed so far.
    std::string screen_text() {
        host::program_console().flush();
        const auto bytes = reference::read_file(out_path_);
        return {bytes.begin(), bytes.end()};
    }

    // The PC pulls none of the three lines (X1541 wiring: control bits 0,
    // 1 and 3), and the keyboard is on.
    bool lines_released_keyboard_on() {
        return (machine().control_register(1) & 0x0B) == 0 && machine().keyboard_enabled();
    }

  private:
    test::SimDesk desk_;
    reference::TempDir out_dir_;
    reference::TempDir image_dir_;
    std::string out_path_;
    int in_fd_ = -1, out_fd_ = -1;
};

// A disk of cc1541's with a few files, its sectors' error bytes set as given
// (track, sector, D64 error byte), saved as `name` in `dir`.
struct ErrorByte {
    int track, sector;
    std::uint8_t code;
};
inline fs::path damaged_disk(const reference::TempDir& dir, const std::vector<ErrorByte>& errors,
                             const std::string& disk_options = "") {
    const fs::path made = reference::make_cc1541_disk(
        dir, disk_options,
        {{"first", "", 30000}, {"second", "", 12000}, {"third", "", 40000}, {"fourth", "", 9000}});
    sim::D64Result loaded = sim::D64Image::load(made);
    EXPECT_TRUE(loaded) << loaded.error;
    if (!loaded) return made;
    for (const ErrorByte& e : errors) loaded.image->set_error_byte(e.track, e.sector, e.code);
    const fs::path out = dir.path / "damaged.d64";
    EXPECT_TRUE(loaded.image->save(out));
    return out;
}

inline std::vector<std::uint8_t> sector_of(const std::vector<std::uint8_t>& image, int track,
                                           int sector) {
    const std::size_t at = sim::D64Image::sector_index(track, sector) * 256;
    return {image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 256)};
}

}  // namespace rescue
