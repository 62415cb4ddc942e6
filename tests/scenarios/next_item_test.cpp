// After an item that failed on a damaged disk, the next item works the
// first time: the drive is never left busy with the job that failed, nor
// left talking, without the user switching it off and on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/fault_scenarios.h"
#include "tests/scenarios/scenario_desk.h"

namespace {

using faults::Disk;
using scenario::Session;

TEST(NextItem, WorksAtOnceAfterADamagedDisk) {
    reference::TempDir cwd;  // where item (3) writes its image
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path);
    // A looping directory loses a real drive until it is reset: not here.
    for (Disk disk : {Disk::bad_sector, Disk::no_sync_track, Disk::file_leaves, Disk::dir_leaves}) {
        for (int item = 1; item <= 3; item++) {
            sim::SimOptions o;
            o.disk_path = faults::disk_file(disk);
            Session s(o);
            ASSERT_EQ(bus_init(1, 1), 0x37A);
            s.run(item, 8);
            // The drive's message, then (where the directory is whole) the
            // listing.
            for (int next : {4, 1}) {
                if (next == 1 && disk == Disk::dir_leaves) continue;
                const auto run = s.run(next, 8);
                const std::string where = "disk " + std::to_string(int(disk)) + ", item (" +
                                          std::to_string(next) + ") after item (" +
                                          std::to_string(item) + ")";
                EXPECT_FALSE(run.error_line) << where << "\n" << run.text;
                EXPECT_TRUE(Session::keyboard_on_and_files_closed(s.machine())) << where;
            }
        }
    }
    std::filesystem::current_path(previous);
}

}  // namespace
