// The disk as drive code reads it: the GCR bytes of the D64's sectors as
// they pass the head, syncs on PB7, BYTE READY on SO and VIA2's latch; the
// damage of a bad sector as its surface would show it; the motor, the
// stepper and the density; and raw reads agreeing with the job loop and
// with the D64.
#include "drive/board/disk_surface.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "drive/board/gcr.h"
#include "drive/disk/d64_writer.h"
#include "testkit/asm6502.h"
#include "testkit/board_rig.h"

namespace {

using sim::board::gcr_decode;
using sim::board::SurfaceEvent;
using sim::board::TrackSurface;
using test::Asm;
using test::BoardRig;
constexpr sim::Nanos us = 1000, ms = 1'000'000;

TEST(Gcr, EncodesAsTheReferenceShows) {
    // Header of track 18 sector 0, ID "AB": 08 11 00 12 42 41 0F 0F.
    std::vector<std::uint8_t> gcr;
    sim::board::gcr_encode(sim::board::header_block(18, 0, 'A', 'B'), gcr);
    EXPECT_EQ(gcr, (std::vector<std::uint8_t>{0x52, 0x56, 0xB5, 0x29, 0x72, 0x74, 0x9C, 0xB5, 0x55,
                                              0x55}));
    // A zero-filled block: 55 D4 A5 29 4A, then 52 94 A5 29 4A 64 times.
    const std::array<std::uint8_t, 256> zeros{};
    gcr.clear();
    sim::board::gcr_encode(sim::board::data_block(zeros), gcr);
    ASSERT_EQ(gcr.size(), sim::board::data_gcr_size);
    EXPECT_EQ(std::vector<std::uint8_t>(gcr.begin(), gcr.begin() + 5),
              (std::vector<std::uint8_t>{0x55, 0xD4, 0xA5, 0x29, 0x4A}));
    for (std::size_t group = 1; group < 65; ++group)
        EXPECT_EQ(std::vector<std::uint8_t>(gcr.begin() + 5 * group, gcr.begin() + 5 * group + 5),
                  (std::vector<std::uint8_t>{0x52, 0x94, 0xA5, 0x29, 0x4A}))
            << group;
    // And back; a 5-bit group that is no code decodes to nothing.
    EXPECT_EQ(gcr_decode(gcr)->at(0), 0x07);
    gcr[7] = 0x00;
    EXPECT_FALSE(gcr_decode(gcr));
}

// The blocks a track gives between syncs, as the electronics deliver them.
struct Block {
    sim::Nanos sync_start = 0, first_byte = 0;
    std::vector<std::uint8_t> bytes;
};
std::vector<Block> blocks_of(const TrackSurface& track) {
    std::vector<Block> blocks;
    bool open = false;
    sim::Nanos sync_start = 0;
    for (const SurfaceEvent& e : track.events()) {
        if (e.kind == SurfaceEvent::Kind::sync_start) {
            open = false;
            sync_start = e.at;
        } else if (e.kind == SurfaceEvent::Kind::sync_end) {
            blocks.push_back({sync_start, 0, {}});
            open = true;
        } else if (open) {
            if (blocks.back().bytes.empty()) blocks.back().first_byte = e.at;
            blocks.back().bytes.push_back(e.value);
        }
    }
    return blocks;
}

sim::D64Image patterned_disk() {
    sim::D64Writer w("SURFACE", "SF");
    for (int t : {1, 2, 18, 24, 25, 35})
        for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s) {
            if (t == 18 && s < 2) continue;
            auto d = w.image().sector(t, s);
            for (int i = 0; i < 256; ++i) d[std::size_t(i)] = std::uint8_t(t + s * 7 + i * 3);
        }
    return w.image();
}

// Every sector's header and data block, in order round the track, decode
// to the D64's track, sector, ID and bytes with their checksums; the first
// byte after a sync tells a header ($52) from data ($55); the first BYTE
// READY comes 39 cells after the sync signal falls.
TEST(DiskSurface, EveryTrackHoldsTheImageSectorBySector) {
    const sim::D64Image image = patterned_disk();
    for (int track : {1, 18, 24, 25, 35}) {
        const TrackSurface surface(image, track, 'S', 'F');
        const auto blocks = blocks_of(surface);
        const int n = sim::D64Image::sectors_in_track(track);
        ASSERT_EQ(int(blocks.size()), 2 * n) << track;
        for (int s = 0; s < n; ++s) {
            const Block& header = blocks[std::size_t(2 * s)];
            const Block& data = blocks[std::size_t(2 * s + 1)];
            EXPECT_EQ(header.bytes.front(), 0x52);
            EXPECT_EQ(data.bytes.front(), 0x55);
            const auto h = gcr_decode(std::span(header.bytes).first(10));
            ASSERT_TRUE(h);
            EXPECT_EQ((*h)[0], 0x08);
            EXPECT_EQ((*h)[2], s);
            EXPECT_EQ((*h)[3], track);
            EXPECT_EQ((*h)[1], std::uint8_t(s ^ track ^ 'S' ^ 'F'));
            EXPECT_EQ((*h)[5], 'S');
            EXPECT_EQ((*h)[4], 'F');
            const auto d = gcr_decode(std::span(data.bytes).first(325));
            ASSERT_TRUE(d);
            const auto want = image.sector(track, s);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), d->begin() + 1)) << track << "/" << s;
            std::uint8_t sum = 0;
            for (std::uint8_t b : want) sum ^= b;
            EXPECT_EQ((*d)[257], sum);
            // 39 cells: 31 more ones of the 41-bit sync, then the byte's 8.
            // (Sector 0's sync may have 40: the bits a revolution leaves over
            // before it need not end in a one.)
            if (s > 0) {
                EXPECT_EQ(header.first_byte - header.sync_start, 39 * surface.zone().cell);
            }
        }
    }
}

// In the gaps the bytes stay on the grid of the sync before them, so the
// last BYTE READY before a sync carries $FF, one bit before the signal
// falls; only before sector 0 the bits a revolution leaves over shift it.
TEST(DiskSurface, TheByteBeforeASyncIsFFOneBitBeforeTheSignalFalls) {
    const TrackSurface surface(patterned_disk(), 1, 'S', 'F');
    const auto& events = surface.events();
    int syncs = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (events[i].kind != SurfaceEvent::Kind::sync_start) continue;
        if (++syncs == 1) continue;  // sector 0's header
        const SurfaceEvent& before = events[i - 1];
        EXPECT_EQ(before.kind, SurfaceEvent::Kind::byte_ready);
        EXPECT_EQ(before.value, 0xFF);
        EXPECT_EQ(events[i].at - before.at, surface.zone().cell);
    }
    EXPECT_EQ(syncs, 2 * 21);
}

TEST(DiskSurface, DamagedSectorsShowAsTheirSurfaceWould) {
    struct Case {
        std::uint8_t code;
        // What the blocks of sector 5 look like.
        bool header, data;
        bool header_checksum_ok, header_id_ok, data_id_ok, data_checksum_ok, data_decodes;
    };
    const Case cases[] = {
        {0x01, true, true, true, true, true, true, true},
        {0x02, false, true, true, true, true, true, true},
        {0x03, false, false, true, true, true, true, true},  // see below
        {0x04, true, true, true, true, false, true, true},
        {0x05, true, true, true, true, true, false, true},
        {0x06, true, true, true, true, true, true, false},
        {0x09, true, true, false, true, true, true, true},
        {0x0B, true, true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        auto image = patterned_disk();
        image.set_error_byte(2, 5, c.code);
        const TrackSurface surface(image, 2, 'S', 'F');
        // Find sector 4's data block, then look at what follows it.
        const auto blocks = blocks_of(surface);
        std::size_t i = 0;
        while (!(blocks[i].bytes.front() == 0x52 &&
                 gcr_decode(std::span(blocks[i].bytes).first(10))->at(2) == 4))
            ++i;
        i += 2;  // past sector 4's header and data
        if (c.code == 0x03) {
            // Without syncs sector 5 runs on inside sector 4's block; the
            // next sync found is sector 6's header.
            EXPECT_EQ(blocks[i].bytes.front(), 0x52);
            EXPECT_EQ(gcr_decode(std::span(blocks[i].bytes).first(10))->at(2), 6);
            EXPECT_GT(blocks[i - 1].bytes.size(), 700u);
            continue;
        }
        const Block* header = nullptr;
        const Block* data = nullptr;
        if (blocks[i].bytes.front() == 0x52) header = &blocks[i++];
        if (blocks[i].bytes.front() == 0x55) data = &blocks[i];
        EXPECT_EQ(header != nullptr, c.header) << int(c.code);
        ASSERT_EQ(data != nullptr, c.data) << int(c.code);
        if (header) {
            const auto h = *gcr_decode(std::span(header->bytes).first(10));
            EXPECT_EQ(h[1] == (h[2] ^ h[3] ^ h[4] ^ h[5]), c.header_checksum_ok) << int(c.code);
            EXPECT_EQ(h[5] == 'S' && h[4] == 'F', c.header_id_ok) << int(c.code);
        }
        const auto d = gcr_decode(std::span(data->bytes).first(325));
        ASSERT_EQ(d.has_value(), c.data_decodes) << int(c.code);
        if (!d) continue;
        EXPECT_EQ((*d)[0] == 0x07, c.data_id_ok) << int(c.code);
        std::uint8_t sum = 0;
        for (int k = 1; k <= 256; ++k) sum ^= (*d)[std::size_t(k)];
        EXPECT_EQ((*d)[257] == sum, c.data_checksum_ok) << int(c.code);
    }
}

TEST(DiskSurface, ATrackTheImageDoesNotHaveHoldsNothing) {
    EXPECT_FALSE(TrackSurface(patterned_disk(), 36, 'S', 'F').has_flux());
    EXPECT_TRUE(TrackSurface(sim::D64Writer("X", "XX", 40).image(), 40, 'X', 'X').has_flux());
}

// Drive code that reads the disk raw, as drive code does: SEI, SO on, wait
// for a sync on PB7, then BYTE READY by BVC with CLV and LDA $1C01 (or,
// with SO off, by VIA2's CA1 flag, which the read of $1C01 clears). It
// reads the first header it finds (a block whose first byte is $52: 10
// bytes to $0380) and the data block after it (325 bytes to $0400), then
// returns.
// With `timed`, each sync wait also looks at VIA1's timer 1 flag in the same
// loop (as a wait with a time limit does), going back to wait on when it is set.
std::vector<std::uint8_t> raw_reader(bool so = true, bool timed = false) {
    Asm a(0x0200);
    a.sei().lda_imm(so ? 0xEE : 0xEC).sta(0x1C0C);  // read mode, SO on or off
    // Timer 1 running free, its flag set every 1.02 ms.
    if (timed) a.lda_imm(0x40).sta(0x180B).lda_imm(0x00).sta(0x1804).lda_imm(0x04).sta(0x1805);
    int waits = 0;
    int syncs = 0;
    // Waits for a sync on PB7; then the byte that ends it, with CLV.
    auto sync = [&] {
        const std::string l = "sync" + std::to_string(++syncs);
        if (timed) {
            const std::string found = l + "found";
            a.label(l).bit(0x1C00).bpl(found).bit(0x180D).bvc(l).lda(0x1804).jmp(l);
            a.label(found);
        } else {
            a.label(l).bit(0x1C00).bmi(l);
        }
        a.lda(0x1C01).clv();
    };
    auto byte_ready = [&] {
        const std::string l = "byte" + std::to_string(waits++);
        if (so) {
            a.label(l).bvc(l).clv();
        } else {
            a.label(l).lda(0x1C0D).and_imm(0x02).beq(l);
        }
    };
    // A sync (BIT copies PB6 into V: CLV after it), then a header's 10 bytes.
    a.label("header");
    sync();
    byte_ready();
    a.lda(0x1C01).cmp_imm(0x52).bne("header");
    a.sta(0x0380).ldy_imm(1);
    a.label("hdr");
    byte_ready();
    a.lda(0x1C01).sta_y(0x0380).iny().cpy_imm(10).bne("hdr");
    // The next sync, then the data block's 325 bytes.
    sync();
    a.ldy_imm(0);
    a.label("d1");
    byte_ready();
    a.lda(0x1C01).sta_y(0x0400).iny().bne("d1");
    a.label("d2");
    byte_ready();
    a.lda(0x1C01).sta_y(0x0500).iny().cpy_imm(69).bne("d2");
    a.rts();
    return a.bytes();
}

struct RawRead {
    std::vector<std::uint8_t> header, data;  // decoded
};
std::optional<RawRead> read_raw(BoardRig& rig, sim::Nanos at, bool so = true, bool timed = false) {
    rig.load(0x0200, raw_reader(so, timed));
    rig.start(0x0200, at);
    if (!rig.run_until_ended(at + 400 * ms)) return std::nullopt;
    std::vector<std::uint8_t> gcr(rig.board.ram().begin() + 0x400, rig.board.ram().begin() + 0x545);
    const auto h = gcr_decode(std::vector<std::uint8_t>(rig.board.ram().begin() + 0x380,
                                                        rig.board.ram().begin() + 0x38A));
    const auto d = gcr_decode(gcr);
    if (!h || !d) return RawRead{};
    return RawRead{*h, *d};
}

// Raw reads at many moments, on a fast and a slow zone, with BYTE READY
// on SO and on VIA2's flag alone, and sync waits with and without a look at
// a timer in the loop: the bytes are the D64's, and the header read is the
// one the disk model has under the head.
TEST(RawRead, DriveCodeReadsTheSectorUnderTheHeadAsTheImageHasIt) {
    const sim::D64Image image = patterned_disk();
    for (int way = 0; way < 4; ++way) {
        const bool so = way & 1, timed = way & 2;
        for (int track : {1, 35}) {
            for (int moment = 0; moment < 6; ++moment) {
                BoardRig rig(image);
                rig.mechanics.set_power_on_track(track);
                rig.mechanics.power_on();
                rig.mechanics.drive_motor(0, true);
                const sim::Nanos at = 30 * ms + sim::Nanos(moment) * 37 * ms;
                const int n = sim::D64Image::sectors_in_track(track);
                const sim::Nanos offset = (rig.mechanics.angle_at(at) + 200 * ms -
                                           sim::DiskMechanics::sector_zero_angle(track)) %
                                          (200 * ms);
                const int under = int(offset * sim::Nanos(n) / (200 * ms));
                const auto r = read_raw(rig, at, so, timed);
                ASSERT_TRUE(r) << track << " " << moment << " " << so << timed;
                ASSERT_EQ(r->header.size(), 8u);
                EXPECT_EQ(r->header[3], track);
                const int sector = r->header[2];
                // The next header to come after the one under the head (or its
                // own, if its sync is still to come).
                EXPECT_TRUE(sector == (under + 1) % n || sector == under) << track << " " << moment;
                const auto want = image.sector(track, sector);
                EXPECT_EQ(r->data[0], 0x07);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), r->data.begin() + 1))
                    << track << "/" << sector << " " << so;
            }
        }
    }
}

// After a job has moved the head, raw reads find the track the job went to.
TEST(RawRead, AfterAJobMovedTheHeadRawReadsFindItsTrack) {
    const sim::D64Image image = patterned_disk();
    BoardRig rig(image);
    rig.mechanics.drive_motor(0, true);
    const auto bam = image.sector(18, 0);
    rig.board.ram()[0x12] = bam[0xA2];
    rig.board.ram()[0x13] = bam[0xA3];
    Asm a(0x0200);
    a.lda_imm(25).sta(0x06).lda_imm(3).sta(0x07).lda_imm(0x80).sta(0x00);
    a.label("w").lda(0x00).bmi("w").rts();
    rig.load(0x0200, a.bytes());
    rig.start(0x0200, 20 * ms);
    ASSERT_TRUE(rig.run_until_ended(3'000 * ms));
    EXPECT_EQ(rig.ram(0x00), 0x01);
    const auto r = read_raw(rig, rig.now() + 1 * ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header[3], 25);
}

// No flux: the motor off, the head between tracks, or the wrong density.
// Code waits for a byte with a time-out and says whether one came.
TEST(RawRead, NothingComesWithoutFlux) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> setup;  // code run first
        bool bytes;
    };
    auto code = [](std::uint8_t and_mask, std::uint8_t or_mask, int phase_steps) {
        Asm a(0x0200);
        a.lda(0x1C00).and_imm(and_mask).ora_imm(or_mask).sta(0x1C00);
        for (int i = 0; i < phase_steps; ++i) {
            // One half-track in: the stepper phase + 1.
            a.lda(0x1C00).tax().inx().txa().and_imm(0x03).sta(0x90);
            a.lda(0x1C00).and_imm(0xFC).ora(0x90).sta(0x1C00);
        }
        return a.bytes();
    };
    const Case cases[] = {
        {"as found", code(0xFF, 0x00, 0), true},
        {"motor off", code(0xFB, 0x00, 0), false},
        {"one track in", code(0xFF, 0x00, 2), true},
        {"half a track in", code(0xFF, 0x00, 1), false},
        {"zone 4's density on track 18", code(0x9F, 0x00, 0), false},
    };
    for (const Case& c : cases) {
        BoardRig rig(patterned_disk());
        rig.mechanics.drive_motor(0, true);
        Asm a(0x0200 + std::uint16_t(c.setup.size()));
        a.sei().lda_imm(0xEE).sta(0x1C0C).clv().ldx_imm(0).ldy_imm(0);
        a.label("w").bvs("got").dex().bne("w").dey().bne("w");
        a.lda_imm(0).sta(0x90).rts();
        a.label("got").lda_imm(1).sta(0x90).rts();
        auto program = c.setup;
        const auto rest = a.bytes();
        program.insert(program.end(), rest.begin(), rest.end());
        rig.load(0x0200, program);
        rig.start(0x0200, 20 * ms);
        ASSERT_TRUE(rig.run_until_ended(2'000 * ms)) << c.what;
        EXPECT_EQ(rig.ram(0x90), c.bytes ? 1 : 0) << c.what;
    }
}

}  // namespace

namespace {

// The surface is drawn from the disk as it is when a run first reads a
// track: a disk changed between two runs reads changed.
TEST(RawRead, ARunReadsTheDiskAsItIsThen) {
    BoardRig rig(patterned_disk());
    rig.mechanics.set_power_on_track(1);
    rig.mechanics.power_on();
    rig.mechanics.drive_motor(0, true);
    const auto first = read_raw(rig, 30 * ms);
    ASSERT_TRUE(first && first->header.size() == 8);
    for (int s = 0; s < 21; ++s) {
        auto d = rig.image.sector(1, s);
        for (int i = 0; i < 256; ++i) d[std::size_t(i)] = std::uint8_t(0xA5 ^ i ^ s);
    }
    const auto second = read_raw(rig, rig.now() + 10 * ms);
    ASSERT_TRUE(second && second->header.size() == 8);
    const auto want = rig.image.sector(1, second->header[2]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), second->data.begin() + 1));
}

}  // namespace
