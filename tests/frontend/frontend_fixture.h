// The front end on the simulated desk: a PC with a 1541 holding a disk (or a
// scripted device), the program's console over a file so the screen and the
// text can be looked at, and the block-node limit undone after each test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "drive/disk/demo_disk.h"
#include "frontend/block_chain.h"
#include "platform/console/terminal.h"
#include "platform/platform.h"
#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

namespace frontend_test {

// The bytes of a chain, node after node, each as long as its `length`.
inline std::vector<std::uint8_t> chain_bytes(const block_node* chain) {
    std::vector<std::uint8_t> bytes;
    for (; chain; chain = chain->next)
        bytes.insert(bytes.end(), chain->data, chain->data + chain->length);
    return bytes;
}

inline std::vector<int> chain_lengths(const block_node* chain) {
    std::vector<int> lengths;
    for (; chain; chain = chain->next) lengths.push_back(chain->length);
    return lengths;
}

inline int count_lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// A chain released at the end of the scope.
struct Chain {
    explicit Chain(block_node* first) : head(first) {}
    ~Chain() { free_chain(head); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    block_node* head;
};

// Counts ATN falls; `delay` after the `jam_at`-th (1-based, 0: never) a
// broken device starts holding CLK low, so nothing on the bus works any more.
class AtnWatch : public sim::BusListener {
  public:
    AtnWatch(sim::Bus& bus, int jam_at, sim::Nanos delay = 1)
        : bus_(bus), jam_at_(jam_at), delay_(delay), source_(bus.add_source()) {
        bus_.attach(this);
    }
    ~AtnWatch() override { bus_.detach(this); }
    void lines_changed(sim::Nanos, std::uint8_t levels, std::uint8_t changed) override {
        const std::uint8_t atn = sim::line_bit(sim::Line::atn);
        if (!(changed & atn) || (levels & atn)) return;
        if (++falls_ == jam_at_)
            bus_.schedule_in(delay_, [this] { bus_.pull(source_, sim::Line::clk, true); });
    }
    int falls() const { return falls_; }

  private:
    sim::Bus& bus_;
    int jam_at_;
    sim::Nanos delay_;
    int source_;
    int falls_ = 0;
};

class FrontendTest : public ::testing::Test {
  protected:
    // A desk with the given disk image file (empty: the demo disk).
    void start(const std::string& disk = "", sim::SimOptions options = {}) {
        options.disk_path = disk;
        desk_.reset();  // the old desk gives the machine back before the new one is installed
        desk_ = std::make_unique<test::SimDesk>(options);
        ASSERT_EQ(bus_init(1, 1), 0x37A);
        open_console();
    }
    void TearDown() override {
        limit_block_nodes(0);
        host::close_program_console();
        close_fds();
    }
    void close_fds() {
        if (out_fd_ >= 0) close(out_fd_);
        if (in_fd_ >= 0) close(in_fd_);
        out_fd_ = in_fd_ = -1;
    }
    void open_console() {
        in_fd_ = open("/dev/null", O_RDONLY);
        out_path_ = dir_.path / "screen.txt";
        out_fd_ = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        host::replace_program_console(in_fd_, out_fd_);
    }
    // The text the console gave out since the last call (ends the console;
    // a new one follows, with a blank screen).
    std::string text() {
        host::close_program_console();
        const auto bytes = reference::read_file(out_path_);
        close_fds();
        open_console();
        return {bytes.begin(), bytes.end()};
    }
    const host::Screen& screen() { return host::program_console().screen(); }
    sim::Machine& machine() { return desk_->machine(); }
    bool all_files_closed() {
        for (const file_slot& slot : file_table)
            if (slot.file_number != 0) return false;
        return open_files == 0;
    }
    // The drive still answers: its status message reads whole.
    std::string drive_message() {
        char text[81];
        read_drive_status(8, text, sizeof text);
        return text;
    }

    reference::TempDir dir_;
    std::unique_ptr<test::SimDesk> desk_;
    std::filesystem::path out_path_;
    int in_fd_ = -1;
    int out_fd_ = -1;
};

}  // namespace frontend_test
