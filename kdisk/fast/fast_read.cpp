// The PC's bookkeeping for a fast read: which sectors are queued in the
// drive, which arrived, what to ask for next.
#include "kdisk/fast/fast_read.h"

#include <string.h>

#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/gcr_sector.h"
#include "kdisk/fast/upload.h"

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

static void forget_raw_tries(uint8_t* codes, uint16_t count) {
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] == RAW_TRIED) codes[i] = FR_PENDING;
    }
}

static bool legal(fr_sector s) {
    return s.track != 0 && s.track <= 40 && s.sector < gs_sectors_on(s.track);
}

// The nearest track to `from` with a pending sector, 0 if none; the
// pending sectors of a track no disk has are given their code first.
static uint8_t next_raw_track(const fr_sector* list, uint16_t count, uint8_t* codes, uint8_t from) {
    uint8_t best = 0, best_distance = 0xFF;
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] != FR_PENDING) continue;
        if (!legal(list[i])) {
            codes[i] = ILLEGAL_TRACK_OR_SECTOR;
            continue;
        }
        const uint8_t t = list[i].track;
        const uint8_t d = uint8_t(t > from ? t - from : from - t);
        if (d < best_distance) {
            best_distance = d;
            best = t;
        }
    }
    return best;
}

// A raw frame's sector, decoded and checked: its list entry taken (code 0,
// the bytes in place) when it is one the raw pass is reading and clean.
static void take_raw_frame(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                           uint8_t track, fr_raw_counts* counts) {
    static uint8_t header[GS_HEADER_GCR];
    static uint8_t block[GS_DATA_GCR];
    memcpy(header, frame.raw_head, sizeof frame.raw_head);
    header[8] = 0x55;  // the pad bits the drive does not send ($0F $0F's last codes)
    header[9] = 0x55;
    memcpy(block, frame.data, 256);
    memcpy(block + 256, frame.raw_tail, sizeof frame.raw_tail);
    block[GS_DATA_GCR - 1] = 0;  // pad bits only
    static uint8_t bytes[256];
    uint8_t sector = 0xFF;
    const gs_verdict v =
        gs_decode_sector(header, block, track, fu_disk_id[0], fu_disk_id[1], &sector, bytes);
    if (v != GS_CLEAN) {
        counts->not_clean++;
        return;
    }
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] != RAW_TRIED || list[i].track != track || list[i].sector != sector) continue;
        memcpy(data + uint32_t(i) * 256, bytes, 256);
        codes[i] = 0;
        counts->taken++;
        return;
    }
}

// The raw pass: track by track, the nearest first, the drive sends the
// sectors of a track as their headers pass (FT_OP_TRACK), each once, and
// only the clean ones are taken; anything else is left for the job pass.
// A track with fewer than half its sectors pending is left to the job pass
// whole (a track read takes them all).
static int16_t read_raw(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                        fr_raw_counts* counts, uint16_t* resends) {
    uint8_t last_track = 18;  // where I0 leaves the head
    uint8_t refused_in_row = 0;
    for (;;) {
        const uint8_t track = next_raw_track(list, count, codes, last_track);
        if (track == 0) return FR_OK;
        bool pending[21] = {};
        uint8_t wanted = 0;
        for (uint16_t i = 0; i < count; i++) {
            if (codes[i] != FR_PENDING || list[i].track != track) continue;
            codes[i] = RAW_TRIED;
            if (!pending[list[i].sector]) wanted++;
            pending[list[i].sector] = true;
        }
        const uint8_t sectors = gs_sectors_on(track);
        if (wanted * 2 < sectors) continue;
        int16_t r = ft_exchange(FT_OP_TRACK, track, sectors, &frame);
        if (r == FT_OK && frame.kind == FT_KIND_REFUSED) {
            // Its check failed on the way: asked again.
            if (++refused_in_row >= MAX_BAD_FRAMES) return FR_LOST;
            for (uint16_t i = 0; i < count; i++) {
                if (codes[i] == RAW_TRIED && list[i].track == track) codes[i] = FR_PENDING;
            }
            continue;
        }
        refused_in_row = 0;
        for (uint8_t f = 0; f < sectors; f++) {
            if (f > 0) r = ft_next_frame(&frame);
            if (r == FT_BAD_SUM) {  // left to the job pass
                counts->bad_frames++;
                (*resends)++;
                continue;
            }
            if (r != FT_OK) return FR_LOST;
            if (frame.kind == FT_KIND_RAW) {
                take_raw_frame(list, count, data, codes, track, counts);
            } else {
                counts->missed++;
            }
        }
        last_track = track;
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
