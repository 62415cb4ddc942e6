// The BIOS table of parallel ports made from the kernel's list.
#include "platform/linux/parport_list.h"

#include <gtest/gtest.h>

#include "tests/linux/temp_dir.h"

namespace {

TEST(ParportList, BaseAddrTextTable) {
    struct Case {
        const char* text;
        std::uint16_t base;
    };
    for (Case c : {Case{"888\t1912\n", 0x378}, Case{"53504\t-1\n", 0xD100}, Case{"956\n", 0x3BC},
                   Case{"632", 0x278}, Case{" 888\t1912\n", 0x378}, Case{"65532\n", 0xFFFC},
                   // No address, or none that leaves room for base + 2.
                   Case{"", 0}, Case{"\n", 0}, Case{"0\t0\n", 0}, Case{"65533\n", 0},
                   Case{"99999999999999999999\n", 0}, Case{"-888\n", 0}, Case{"0x378\n", 0},
                   Case{"888x\n", 0}, Case{"abc\n", 0}}) {
        EXPECT_EQ(realpc::parse_base_addr(c.text), c.base) << '"' << c.text << '"';
    }
}

TEST(ParportList, LptNumbersFollowTheKernelsPortNumbers) {
    fake::TempDir dir;
    dir.write("parport0/base-addr", "888\t1912\n");
    dir.write("parport1/base-addr", "53504\t53512\n");
    // parport2 is missing; parport3's file is there but says nothing useful.
    dir.write("parport3/base-addr", "garbage\n");
    dir.write("parport4/base-addr", "632\t-1\n");  // beyond the BIOS's four
    dir.write("default/timeslice", "200\n");
    EXPECT_EQ(realpc::read_lpt_table(dir.path.string()), (realpc::LptTable{0x378, 0xD100, 0, 0}));
}

TEST(ParportList, NoListAtAllGivesAnEmptyTable) {
    fake::TempDir dir;
    EXPECT_EQ(realpc::read_lpt_table((dir.path / "missing").string()), (realpc::LptTable{}));
    dir.write("parport1/base-addr", "632\t-1\n");
    EXPECT_EQ(realpc::read_lpt_table(dir.path.string()), (realpc::LptTable{0, 0x278, 0, 0}));
}

}  // namespace
