// Menu items run in-process on a simulated desk set up from kestrel-sim's
// options, as the menu loop runs them: the item, then the error line when
// the status says failure. What each run leaves is kept for the checks: the
// screen text, the virtual time it took, the file it loaded or wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "frontend/block_chain.h"
#include "frontend/directory.h"
#include "frontend/first_file_item.h"
#include "frontend/menu_items.h"
#include "platform/console/terminal.h"
#include "platform/platform.h"
#include "testkit/reference_tools.h"
#include "testkit/sim_desk.h"

namespace scenario {

constexpr sim::Nanos ms = 1'000'000, second = 1'000'000'000;

// The whole-disk read is cut short by the memory of a small machine: the
// sectors of track 1 are enough to show what a fault does to it.
constexpr int disk_read_sectors = 21;

struct ItemRun {
    int item = 0;
    std::string text;         // what the item printed, the error line included
    bool error_line = false;  // the menu loop's "error = N"
    int status = 0;
    sim::Nanos started = 0;            // virtual time at the start
    sim::Nanos took = 0;               // virtual time
    std::vector<std::uint8_t> loaded;  // item (2): the file's bytes as loaded
    bool image_written = false;        // item (3): "testdisk.d64" exists
    std::vector<std::uint8_t> image;   // ... and its bytes
};

// One desk and its console; "testdisk.d64" goes into the current directory,
// which the caller has made a directory of its own.
class Session {
  public:
    explicit Session(const sim::SimOptions& options) : desk_(options) {
        in_fd_ = open("/dev/null", O_RDONLY);
        out_path_ = (dir_.path / "screen.txt").string();
        out_fd_ = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        host::replace_program_console(in_fd_, out_fd_);
    }
    ~Session() {
        limit_block_nodes(0);
        host::close_program_console();
        close(in_fd_);
        close(out_fd_);
    }

    sim::Machine& machine() { return desk_.machine(); }
    sim::Desk& desk() { return desk_.desk(); }

    ItemRun run(int item, std::uint8_t device) {
        std::filesystem::remove("testdisk.d64");
        host::program_console().flush();
        const auto from = std::filesystem::file_size(out_path_);
        const sim::Nanos start = machine().now();
        ItemRun r;
        r.item = item;
        r.started = start;
        switch (item) {
            case 1:
                show_directory(device);
                break;
            case 2: {
                // As the item runs, keeping the chain to look at.
                block_node* chain = load_first_file(device);
                for (const block_node* n = chain; n; n = n->next)
                    r.loaded.insert(r.loaded.end(), n->data, n->data + n->length);
                free_chain(chain);
                break;
            }
            case 3:
                limit_block_nodes(disk_read_sectors);
                read_whole_disk(device);
                limit_block_nodes(0);
                break;
            case 4:
                show_drive_message(device);
                break;
        }
        r.status = bus_status();
        r.error_line = bus_failed(bus_code(r.status));
        if (r.error_line) console_printf("\nerror = %i\n\n", r.status);
        r.took = machine().now() - start;
        host::program_console().flush();
        const auto bytes = reference::read_file(out_path_);
        r.text.assign(bytes.begin() + std::ptrdiff_t(from), bytes.end());
        r.image_written = std::filesystem::exists("testdisk.d64");
        if (r.image_written) r.image = reference::read_file("testdisk.d64");
        return r;
    }

    static bool keyboard_on_and_files_closed(sim::Machine& m) {
        return test::files_closed_and_keyboard_on(m);
    }

  private:
    reference::TempDir dir_;
    test::SimDesk desk_;
    std::string out_path_;
    int in_fd_ = -1, out_fd_ = -1;
};

}  // namespace scenario
