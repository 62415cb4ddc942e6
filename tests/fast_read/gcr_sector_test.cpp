// The PC's decoding of raw sectors: what the simulated drive's surface
// holds for each sector (as a format wrote it, with the damage of each
// error byte) decodes to the image's bytes when clean, and anything else
// is never taken as clean: it goes back to the job queue.
#include "kdisk/fast/gcr_sector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "drive/board/disk_surface.h"
#include "drive/disk/d64_image.h"

namespace {

constexpr std::uint8_t ID1 = 'A', ID2 = 'B';

sim::D64Image random_image(int tracks, unsigned seed) {
    sim::D64Image image(tracks);
    std::mt19937 rng(seed);
    for (int t = 1; t <= tracks; ++t) {
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            for (auto& b : image.sector(t, s)) b = std::uint8_t(rng());
        }
    }
    return image;
}

// A sector's header and data GCR as they lie on the surface (gap where the
// damage left no block), whatever the syncs around them show.
struct RawSector {
    std::uint8_t header[GS_HEADER_GCR];
    std::uint8_t data[GS_DATA_GCR];
};

RawSector raw_sector(const sim::board::TrackSurface& surface, int sector) {
    const auto& bytes = surface.bytes();
    const auto at =
        std::size_t(surface.sectors()[std::size_t(sector)].header_sync / surface.zone().byte_time);
    RawSector raw;
    for (std::size_t i = 0; i < GS_HEADER_GCR; ++i) raw.header[i] = bytes[at + 5 + i];
    for (std::size_t i = 0; i < GS_DATA_GCR; ++i) raw.data[i] = bytes[at + 29 + i];
    return raw;
}

gs_verdict decode(const RawSector& raw, int track, std::uint8_t* sector, std::uint8_t* data) {
    return gs_decode_sector(raw.header, raw.data, std::uint8_t(track), ID1, ID2, sector, data);
}

TEST(GcrSector, EveryCleanSectorOfEveryZoneDecodesToTheImage) {
    const auto image = random_image(40, 1);
    for (int t : {1, 17, 18, 24, 25, 30, 31, 35, 36, 40}) {
        const sim::board::TrackSurface surface(image, t, ID1, ID2);
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            const RawSector raw = raw_sector(surface, s);
            std::uint8_t sector = 0xEE, data[256] = {};
            ASSERT_EQ(decode(raw, t, &sector, data), GS_CLEAN) << t << "/" << s;
            EXPECT_EQ(sector, s);
            EXPECT_EQ(gs_header_sector(raw.header), s);
            const auto want = image.sector(t, s);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), data)) << t << "/" << s;
        }
    }
}

TEST(GcrSector, TheDocumentedExamplesDecode) {
    // Header T18 S0 with ID "AB", and a zero-filled data block.
    const std::uint8_t header[10] = {0x52, 0x56, 0xB5, 0x29, 0x72, 0x74, 0x9C, 0xB5, 0x55, 0x55};
    std::uint8_t block[GS_DATA_GCR];
    const std::uint8_t first[5] = {0x55, 0xD4, 0xA5, 0x29, 0x4A};
    const std::uint8_t rest[5] = {0x52, 0x94, 0xA5, 0x29, 0x4A};
    for (int g = 0; g < 65; ++g) {
        for (int i = 0; i < 5; ++i) block[5 * g + i] = g == 0 ? first[i] : rest[i];
    }
    std::uint8_t sector = 0xEE, data[256];
    for (auto& b : data) b = 0xCC;
    ASSERT_EQ(gs_decode_sector(header, block, 18, 'A', 'B', &sector, data), GS_CLEAN);
    EXPECT_EQ(sector, 0);
    for (auto b : data) EXPECT_EQ(b, 0);
}

// Each error byte the surface shows as damage, and what the PC makes of
// the bytes where its blocks would be. A sector without its syncs ($03)
// has its blocks whole: the drive code finds no sync and sends nothing,
// and the PC reads what it never got through the job queue.
TEST(GcrSector, DamagedSectorsAreNeverTakenRaw) {
    struct Case {
        std::uint8_t error_byte;
        gs_verdict verdict;
    };
    const Case cases[] = {
        {0x01, GS_CLEAN},    {0x02, GS_HEADER_MARK}, {0x04, GS_DATA_MARK},
        {0x05, GS_DATA_SUM}, {0x06, GS_DATA_CODE},   {0x09, GS_HEADER_SUM},
        {0x0B, GS_WRONG_ID}, {0x0F, GS_HEADER_MARK}, {0x08, GS_CLEAN},
    };
    for (const Case& c : cases) {
        auto image = random_image(35, 2);
        image.set_error_byte(20, 7, c.error_byte);
        const sim::board::TrackSurface surface(image, 20, ID1, ID2);
        std::uint8_t sector = 0xEE, data[256];
        EXPECT_EQ(decode(raw_sector(surface, 7), 20, &sector, data), c.verdict)
            << "error byte " << int(c.error_byte);
    }
}

TEST(GcrSector, AHeaderOfAnotherTrackOrOfNoSectorIsNotClean) {
    const auto image = random_image(35, 3);
    const sim::board::TrackSurface surface(image, 5, ID1, ID2);
    std::uint8_t sector, data[256];
    EXPECT_EQ(decode(raw_sector(surface, 3), 6, &sector, data), GS_WRONG_PLACE);
    // Sector 20 exists on track 17, not on track 18 (same zone's bytes
    // otherwise): a header of track 18 saying 20 is refused.
    const sim::board::TrackSurface t17(image, 17, ID1, ID2);
    RawSector raw = raw_sector(t17, 20);
    EXPECT_EQ(decode(raw, 17, &sector, data), GS_CLEAN);
    EXPECT_EQ(decode(raw, 18, &sector, data), GS_WRONG_PLACE);
}

// A bit flipped anywhere in the header or the data block (a misread
// cell) either fails a check or leaves the sector's bytes as they are
// (a flip in the pad bytes, the header's $0F $0F and the data block's
// last two, which the firmware does not check either).
TEST(GcrSector, NoSingleBitFlipGivesWrongBytes) {
    const auto image = random_image(35, 4);
    const sim::board::TrackSurface surface(image, 31, ID1, ID2);
    const RawSector good = raw_sector(surface, 9);
    const auto want = image.sector(31, 9);
    int caught = 0;
    for (std::size_t bit = 0; bit < (GS_HEADER_GCR + GS_DATA_GCR) * 8; ++bit) {
        RawSector raw = good;
        std::uint8_t* bytes = bit / 8 < GS_HEADER_GCR ? raw.header : raw.data - GS_HEADER_GCR;
        bytes[bit / 8] ^= std::uint8_t(0x80 >> bit % 8);
        std::uint8_t sector = 0xEE, data[256] = {};
        if (decode(raw, 31, &sector, data) != GS_CLEAN) {
            ++caught;
            continue;
        }
        EXPECT_EQ(sector, 9) << "bit " << bit;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), data)) << "bit " << bit;
    }
    // Only the pads' 40 bits may pass.
    EXPECT_GE(caught, int((GS_HEADER_GCR + GS_DATA_GCR) * 8) - 40);
}

TEST(GcrSector, ALastGcrByteCutShortByAWriteStillReads) {
    const auto image = random_image(35, 5);
    const sim::board::TrackSurface surface(image, 12, ID1, ID2);
    RawSector raw = raw_sector(surface, 4);
    raw.data[GS_DATA_GCR - 1] = 0x00;  // the pad's last codes no nibble has
    std::uint8_t sector, data[256];
    ASSERT_EQ(decode(raw, 12, &sector, data), GS_CLEAN);
    const auto want = image.sector(12, 4);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), data));
}

}  // namespace
