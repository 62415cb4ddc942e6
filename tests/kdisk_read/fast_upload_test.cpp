// kdisk's read when a load through the loader fails its check (the drive
// code's upload, second stage): a load glitched once is tried again and
// the read is fast; every load glitched, and the read says so in one line
// and goes the standard way. The image is the disk's either way.
#include <gtest/gtest.h>

#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "testkit/loader_noise.h"
#include "tests/kdisk_read/read_fixture.h"

namespace {

using namespace rescue;

TEST(FastUpload, ALoadGlitchedOnceIsTriedAgainAndTheReadIsFast) {
    ReadDesk desk{sim::SimOptions{}};
    test::LoaderNoise noise(desk.machine().bus(), *desk.desk().dos(), 1);
    const ReadRun r = desk.read(plain_options());
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(noise.hits(), 1);
    EXPECT_TRUE(r.image == sim::demo_disk_bytes());
    EXPECT_EQ(r.text.find("standard protocol"), std::string::npos) << r.text;
    EXPECT_LT(r.took, 90 * second) << "fast, not the standard read's 561 s";
}

TEST(FastUpload, EveryLoadGlitchedReadsTheStandardWay) {
    ReadDesk desk{sim::SimOptions{}};
    test::LoaderNoise noise(desk.machine().bus(), *desk.desk().dos());
    const ReadRun r = desk.read(plain_options());
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(noise.hits(), 2) << "tried once more, then no more";
    EXPECT_TRUE(r.image == sim::demo_disk_bytes());
    EXPECT_EQ(
        r.text.rfind("read: the drive code read back wrong: using the standard protocol\n", 0), 0u)
        << r.text;
}

}  // namespace
