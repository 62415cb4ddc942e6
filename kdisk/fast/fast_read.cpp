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
// not working.
const uint8_t MAX_BAD_FRAMES = 20;
const uint8_t SLOTS = 2;

static ft_frame frame;

// Index in the list of T/S among the `outstanding` ones, or -1.
static int find(const fr_sector* list, const uint16_t* outstanding, uint8_t n, uint8_t track,
                uint8_t sector) {
    for (uint8_t i = 0; i < n; i++) {
        const fr_sector& s = list[outstanding[i]];
        if (s.track == track && s.sector == sector) return i;
    }
    return -1;
}

int16_t fast_read_sectors(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                          uint16_t* resends) {
    // Entries not yet asked for are next..count-1, plus those handed back.
    uint16_t outstanding[SLOTS];
    uint8_t queued = 0;
    uint16_t back[SLOTS];  // queued once, to be queued again
    uint8_t backs = 0;
    uint16_t next = 0;
    uint16_t done = 0;
    for (uint16_t i = 0; i < count; i++) {
        if (codes[i] != FR_PENDING) done++;
    }
    uint8_t bad_in_row = 0;
    bool drain = false;
    *resends = 0;

    while (done < count) {
        while (next < count && codes[next] != FR_PENDING) next++;
        const bool more = backs > 0 || next < count;
        uint8_t op;
        uint16_t entry = 0;
        if (more && queued < SLOTS && !drain) {
            entry = backs ? back[--backs] : next++;
            while (next < count && codes[next] != FR_PENDING) next++;
            op = queued == 0 && (backs > 0 || next < count) ? FT_OP_QUEUE : FT_OP_QUEUE_SEND;
            outstanding[queued++] = entry;
        } else {
            op = FT_OP_SEND;
        }
        drain = false;
        int16_t r = ft_exchange(op, op == FT_OP_SEND ? 0 : list[entry].track,
                                op == FT_OP_SEND ? 0 : list[entry].sector, &frame);
        while (r == FT_BAD_SUM) {
            (*resends)++;
            if (++bad_in_row >= MAX_BAD_FRAMES) return FR_LOST;
            r = ft_exchange(FT_OP_AGAIN, 0, 0, &frame);
        }
        if (r != FT_OK) return FR_LOST;
        bad_in_row = 0;

        if (frame.kind == FT_KIND_REFUSED) {
            // Not done: the sector goes back, and the drive is drained first
            // in case it holds more jobs than we think.
            if (op != FT_OP_SEND) {
                back[backs++] = outstanding[--queued];
            }
            drain = queued > 0;
            continue;
        }
        if (frame.kind == FT_KIND_EMPTY) {
            if (op == FT_OP_QUEUE) continue;
            // The drive has no job left: whatever we thought queued is not.
            while (queued) back[backs++] = outstanding[--queued];
            continue;
        }
        const int i = find(list, outstanding, queued, frame.track, frame.sector);
        if (i < 0) continue;  // a sector we have already: a frame sent again
        const uint16_t e = outstanding[i];
        memcpy(data + uint32_t(e) * 256, frame.data, 256);
        codes[e] = fr_dos_code(frame.result);
        outstanding[i] = outstanding[--queued];
        done++;
    }
    return FR_OK;
}
