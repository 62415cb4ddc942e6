// The PC's side of a sector written through the drive code's write part.
#include "kdisk/fast/fast_write.h"

#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_transfer.h"

// As the read's: this many failed checks or refusals in a row end the write
// (the bus is not working).
const uint8_t MAX_BAD_IN_ROW = 20;
// Slot 0's buffer, where a write job takes its block from.
const uint16_t JOB_BUFFER = 0x0300;

static ft_frame frame;

uint8_t fw_dos_code(uint8_t job_result) {
    if (job_result == 0x01 || job_result == 0x0F || (job_result >= 0x02 && job_result <= 0x0B))
        return fr_dos_code(job_result);
    return 24;
}

int16_t fw_write_sector(uint8_t track, uint8_t sector, const uint8_t* data, uint8_t* result,
                        uint16_t* resends) {
    for (uint8_t bad = 0;; bad++) {
        if (bad >= MAX_BAD_IN_ROW) return FW_LOST;
        if (bad) (*resends)++;
        int16_t r = ft_send_block(JOB_BUFFER, data, &frame);
        if (r == FT_BAD_SUM) continue;
        if (r != FT_OK) return FW_LOST;
        // Refused: the block's sum failed on the way, or the request's.
        if (frame.kind != FT_KIND_RECEIVED || frame.track != (JOB_BUFFER >> 8) || frame.sector != 0)
            continue;
        r = ft_exchange(FT_OP_WRITE, track, sector, &frame);
        // An answer that came spoilt leaves the job's result unknown: the
        // block and the job once more.
        if (r == FT_BAD_SUM) continue;
        if (r != FT_OK) return FW_LOST;
        if (frame.kind != FT_KIND_WRITTEN || frame.track != track || frame.sector != sector)
            continue;
        *result = frame.result;
        return FW_OK;
    }
}
