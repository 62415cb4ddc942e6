// KESTREL.COM short of memory: under a memory manager (V86 mode, heap in
// the program's 64 KB) or with little conventional memory, the whole-disk
// read stops with "out of memory", writes the sectors it has, and the
// program goes on. Never a crash.
#include <gtest/gtest.h>

#include <algorithm>

#include "drive/disk/demo_disk.h"
#include "tests/msdos/run_in_dir.h"

namespace {

using dostest::com_program;
using dostest::count;
using dostest::run_in_dir;

TEST(ComMemory, AWholeDiskThatDoesNotFitStopsWithOutOfMemory) {
    const auto disk = sim::demo_disk_bytes();
    struct Case {
        const char* args;
        std::size_t at_least, at_most;  // sectors read
    };
    // How many fit depends on the program's own size (code and data share
    // the 64 KB segment with the heap in V86 mode): about 85 and 295 now.
    for (Case c : {Case{"--dos-v86 1", 70, 200}, Case{"--dos-memory-kb 120 1", 270, 420},
                   Case{"--dos-memory-kb 250 1", 683, 683}}) {
        const auto r = run_in_dir(com_program(), c.args, "345");
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
        const bool complete = c.at_least == 683;
        EXPECT_EQ(count(r.out, "out of memory\n"), complete ? 0 : 1) << c.args << r.out;
        EXPECT_EQ(count(r.out, "error ="), 0) << c.args;
        // The drive was left in order: the next item works.
        EXPECT_NE(r.out.find("\n00, OK,00,00\n"), std::string::npos) << c.args;
        ASSERT_TRUE(r.made_image) << c.args;
        const std::size_t sectors = r.image.size() / 256;
        EXPECT_EQ(r.image.size() % 256, 0u) << c.args;
        EXPECT_GE(sectors, c.at_least) << c.args;
        EXPECT_LE(sectors, c.at_most) << c.args;
        EXPECT_TRUE(std::equal(r.image.begin(), r.image.end(), disk.begin())) << c.args;
    }
}

}  // namespace
