// The drive's random generator gives splitmix64's published sequence: every
// seeded run (random drive timing, glitches, the disk's random angle) is the
// same on every machine only while it does.
#include "drive/bus/random_mix.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomMix, GivesTheReferenceSequence) {
    sim::RandomMix from_zero(0);
    for (std::uint64_t want : {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full})
        EXPECT_EQ(from_zero.next(), want);
    // Two generators from one state draw alike; another state draws apart.
    sim::RandomMix a(12345), b(12345), c(12346);
    for (int i = 0; i < 100; i++) {
        const std::uint64_t x = a.next();
        EXPECT_EQ(x, b.next()) << i;
        EXPECT_NE(x, c.next()) << i;
    }
}

}  // namespace
