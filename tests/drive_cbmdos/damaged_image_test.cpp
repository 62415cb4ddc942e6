// A damaged image must never crash the drive (the sanitizer build runs this
// too): images of random bytes, with and without believable directory links,
// are listed, searched, read and block-read, and the status stays a
// well-formed message throughout.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testkit/cbmdos_harness.h"

namespace {

using kestrel_test::DosHarness;

sim::D64Image random_image(std::mt19937& rng, bool keep_directory_links) {
    sim::D64Image image(rng() % 2 ? 35 : 40);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int t = 1; t <= image.tracks(); t++) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); s++) {
            auto sector = image.sector(t, s);
            for (auto& b : sector) b = std::uint8_t(byte(rng));
            if (rng() % 8 == 0) image.set_error_byte(t, s, std::uint8_t(byte(rng) % 16));
        }
    }
    if (keep_directory_links) {
        // Links that mostly stay on the directory track, so the walk goes
        // deep into the garbage instead of stopping at once.
        auto bam = image.sector(18, 0);
        bam[0] = 18;
        bam[1] = 1;
        for (int s = 1; s < 19; s++) {
            auto dir = image.sector(18, s);
            dir[0] = rng() % 4 ? 18 : std::uint8_t(byte(rng) % 42);
            dir[1] = std::uint8_t(byte(rng) % 22);
        }
    }
    return image;
}

// A status message: "NN," then text, ending in CR.
void expect_status_shape(const std::string& status) {
    ASSERT_GE(status.size(), 4u) << status;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(status[0]))) << status;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(status[1]))) << status;
    EXPECT_EQ(status[2], ',') << status;
    EXPECT_EQ(status.back(), '\r') << status;
}

TEST(DamagedImages, RandomImagesNeverCrashAndEveryReadEnds) {
    std::mt19937 rng(1541);
    for (int round = 0; round < 40; round++) {
        DosHarness h(random_image(rng, round % 2 == 0));
        const std::size_t limit = 20000;  // a looping directory goes round for ever
        h.open(0, "$");
        h.read(0, limit);
        h.close(0);
        expect_status_shape(h.status());

        h.open(2, "0:*");
        h.read(2, limit);
        h.close(2);
        expect_status_shape(h.status());

        h.command("I");
        expect_status_shape(h.status());
        h.open(5, "#");
        for (int i = 0; i < 5; i++) {
            const std::string u1 =
                "U1 5 0 " + std::to_string(rng() % 42) + " " + std::to_string(rng() % 24);
            h.command(u1);
            h.read(5, 300);
            expect_status_shape(h.status());
        }
        h.close(5);
    }
}

}  // namespace
