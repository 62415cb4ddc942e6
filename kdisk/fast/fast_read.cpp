// The PC's bookkeeping for a fast read: which sectors are queued in the
// drive, which arrived, what to ask for next.
#include "kdisk/fast/fast_read.h"

#include <string.h>

#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/gcr_sector.h"

uint8_t fr_dos_code(uint8_t job_result) {
    if (job_result == 0x01) return 0;
    if (job_result == 0x0F) return 74;
    return uint8_t(job_result + 18);
}

// A frame whose check fails this often in a row ends the read: the bus is
// not working. As many refused requests in a row (each one's check failed
// on the way) end it too.
const uint8_t MAX_BAD_FRAMES = 20;
// What the DOS says of a track or sector the disk cannot have.
const uint8_t ILLEGAL_TRACK_OR_SECTOR = 66;
// After a sector's result the drive sends its frame before it takes the
// next request: by then the head has gone on past the 25.5 ms of decoding
// and the frame's 35 ms, and the job loop takes a sector 2-7 past the
// header it reads next. 11 sectors on was the best measured
// (bench/fast_read_bench: 9 195 s, 10 148 s, 11 87 s, 12 94 s, 13 101 s).
const uint8_t STRIDE = 11;
// A raw sector's read, its frame (343 bytes, 48 ms, its sum made while it
// is sent) and the next request (2.1 ms) pass while the disk turns on: the
// next header the drive can catch lies this many sectors past the one it
// read, by zone (tracks 1-17, 18-24, 25-30, 31-): bench/fast_read_bench
// (one less in any zone loses a revolution there).
static const uint8_t RAW_STRIDE[4] = {7, 6, 6, 6};

static uint8_t raw_stride(uint8_t track) {
    return RAW_STRIDE[(track >= 18) + (track >= 25) + (track >= 31)];
}
// Marks a sector the raw pass tried and did not get clean: the job pass
// reads it (as FR_PENDING again).
const uint8_t RAW_TRIED = 0xFE;

static ft_frame frame;

// The pending entry to ask for next: the nearest track to the last one's,
// and on it the first sector STRIDE or more past the last, going round.
// -1: none left.
static int32_t choose(const fr_sector* list, uint16_t count, const uint8_t* codes,
                      uint8_t last_track, uint8_t last_sector, uint8_t stride) {
    int32_t best = -1;
    uint16_t best_key = 0xFFFF;
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] != FR_PENDING) continue;
        const uint8_t t = list[i].track;
        const uint8_t n = gs_sectors_on(t);
        const uint8_t dt = uint8_t(t > last_track ? t - last_track : last_track - t);
        const uint8_t ds = uint8_t((list[i].sector + 2 * n - last_sector % n - stride % n) % n);
        const uint16_t key = uint16_t(dt << 5 | ds);
        if (key < best_key) {
            best_key = key;
            best = i;
        }
    }
    return best;
}

// The header's GCR byte 3: the last bit of the sector's high nibble
// code, its low nibble's code, the first two bits of the track's high
// nibble code. It tells the sectors of a track apart, whatever the ID.
static uint8_t header_key(uint8_t track, uint8_t sector) {
    static const uint8_t CODE[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                     0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};
    return uint8_t((CODE[sector >> 4] & 1) << 7 | CODE[sector & 15] << 2 | CODE[track >> 4] >> 3);
}

static void forget_raw_tries(uint8_t* codes, uint16_t count) {
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] == RAW_TRIED) codes[i] = FR_PENDING;
    }
}

static bool legal(fr_sector s) {
    return s.track != 0 && s.track <= 40 && s.sector < gs_sectors_on(s.track);
}

// The raw pass: each pending sector once straight off the disk, taken
// only if it decodes clean; anything else is left for the job pass.
static int16_t read_raw(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                        fr_raw_counts* counts, uint16_t* resends) {
    uint8_t last_track = 18, last_sector = 0;
    for (;;) {
        const int32_t e =
            choose(list, count, codes, last_track, last_sector, raw_stride(last_track));
        if (e < 0) return FR_OK;
        const fr_sector want = list[e];
        if (!legal(want)) {
            codes[e] = ILLEGAL_TRACK_OR_SECTOR;
            continue;
        }
        codes[e] = RAW_TRIED;
        const uint8_t key = header_key(want.track, want.sector);
        const int16_t r = ft_exchange(FT_OP_RAW, want.track, key, &frame);
        if (r == FT_BAD_SUM) {  // asked for again, through the job queue
            counts->bad_frames++;
            (*resends)++;
            continue;
        }
        if (r != FT_OK) return FR_LOST;
        last_track = want.track;
        last_sector = want.sector;
        if (frame.kind != FT_KIND_RAW || frame.track != want.track || frame.sector != key) {
            counts->missed++;
            continue;
        }
        static uint8_t block[GS_DATA_GCR];
        memcpy(block, frame.data, 256);
        memcpy(block + 256, frame.raw_tail, GS_DATA_GCR - 256);
        uint8_t sector = 0xFF;
        const gs_verdict v =
            gs_decode_sector(frame.raw_head, block, want.track, frame.raw_head[10],
                             frame.raw_head[11], &sector, data + uint32_t(e) * 256);
        if (v != GS_CLEAN || sector != want.sector) {
            counts->not_clean++;
            continue;
        }
        codes[e] = 0;
        counts->taken++;
    }
}

fr_raw_counts fr_raw_count;
bool fr_raw_read = true;

int16_t fast_read_sectors(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                          uint16_t* resends) {
    *resends = 0;
    fr_raw_count = fr_raw_counts();
    if (fr_raw_read) {
        const int16_t raw = read_raw(list, count, data, codes, &fr_raw_count, resends);
        forget_raw_tries(codes, count);
        if (raw != FR_OK) return raw;
    }
    uint8_t last_track = 18, last_sector = 0;  // where I0 leaves the head
    uint8_t bad_in_row = 0, refused_in_row = 0;
    for (;;) {
        const int32_t e = choose(list, count, codes, last_track, last_sector, STRIDE);
        if (e < 0) return FR_OK;
        const fr_sector want = list[e];
        if (!legal(want)) {
            codes[e] = ILLEGAL_TRACK_OR_SECTOR;  // never asked: its job would never end
            continue;
        }
        int16_t r = ft_exchange(FT_OP_QUEUE_SEND, want.track, want.sector, &frame);
        while (r == FT_BAD_SUM) {
            (*resends)++;
            if (++bad_in_row >= MAX_BAD_FRAMES) return FR_LOST;
            r = ft_exchange(FT_OP_AGAIN, 0, 0, &frame);
        }
        if (r != FT_OK) return FR_LOST;
        bad_in_row = 0;
        if (frame.kind != FT_KIND_SECTOR || frame.track != want.track ||
            frame.sector != want.sector) {
            // Refused (the request's check failed on the way): asked again.
            if (++refused_in_row >= MAX_BAD_FRAMES) return FR_LOST;
            continue;
        }
        refused_in_row = 0;
        memcpy(data + uint32_t(e) * 256, frame.data, 256);
        codes[e] = fr_dos_code(frame.result);
        last_track = want.track;
        last_sector = want.sector;
    }
}
