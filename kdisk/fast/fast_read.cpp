// The PC's bookkeeping for a fast read: which sectors are queued in the
// drive, which arrived, what to ask for next.
#include "kdisk/fast/fast_read.h"

#include <string.h>

#include "kdisk/fast/fast_transfer.h"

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

static ft_frame frame;

static uint8_t sectors_on(uint8_t track) {
    if (track < 18) return 21;
    if (track < 25) return 19;
    if (track < 31) return 18;
    return 17;
}

// The pending entry to ask for next: the nearest track to the last one's,
// and on it the first sector STRIDE or more past the last, going round.
// -1: none left.
static int32_t choose(const fr_sector* list, uint16_t count, const uint8_t* codes,
                      uint8_t last_track, uint8_t last_sector) {
    int32_t best = -1;
    uint16_t best_key = 0xFFFF;
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] != FR_PENDING) continue;
        const uint8_t t = list[i].track;
        const uint8_t n = sectors_on(t);
        const uint8_t dt = uint8_t(t > last_track ? t - last_track : last_track - t);
        const uint8_t ds = uint8_t((list[i].sector + 2 * n - last_sector % n - STRIDE % n) % n);
        const uint16_t key = uint16_t(dt << 5 | ds);
        if (key < best_key) {
            best_key = key;
            best = i;
        }
    }
    return best;
}

int16_t fast_read_sectors(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                          uint16_t* resends) {
    uint8_t last_track = 18, last_sector = 0;  // where I0 leaves the head
    uint8_t bad_in_row = 0, refused_in_row = 0;
    *resends = 0;
    for (;;) {
        const int32_t e = choose(list, count, codes, last_track, last_sector);
        if (e < 0) return FR_OK;
        const fr_sector want = list[e];
        if (want.track == 0 || want.track > 40 || want.sector >= sectors_on(want.track)) {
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
