// A whole fast read as kdisk runs it: the drive code uploaded, checked and
// started, the sectors read, the drive code stopped; and when the drive
// code is lost on the way (a PC stalled past its silence limit, so it went
// back to the DOS), it is uploaded again and the read carries on with the
// sectors still missing.
#pragma once

#include <stdint.h>

#include "kdisk/fast/fast_read.h"

const int16_t FS_OK = 0;
const int16_t FS_UPLOAD_FAILED = 1;  // the drive code could not be put in place: no fast read
const int16_t FS_LOST = 2;           // the drive code was lost and did not come back
const int16_t FS_STOPPED = 3;        // a stop was asked for (platform_stop_requested)

// Starts (not counting the first) after a lost drive code before giving up.
const uint8_t FS_RESTARTS = 3;

struct fs_stats {
    uint8_t restarts;
    uint16_t resends;
    uint8_t reloads;  // loads through the loader that failed and were tried again
};

// `codes` as fast_read_sectors takes them: FR_PENDING for each sector to
// read. On FS_UPLOAD_FAILED nothing ran (the bus status tells a bus failure
// from a drive whose RAM did not take the code); the caller may read in
// the standard way. The drive is in its DOS, lines released, on every
// return.
int16_t fast_read_list(uint8_t device, const fr_sector* list, uint16_t count, uint8_t* data,
                       uint8_t* codes, fs_stats* stats);

// The same in steps, for a caller that reads several lists with one upload
// (kdisk's read, a track at a time). fs_begin: the disk's ID, the upload and
// start (a load through the loader that fails tried once more; started
// again, as after a loss, if it never answers); FS_OK leaves the drive code
// running and waiting for a request. FS_UPLOAD_FAILED: nothing runs (as
// above); FS_LOST: it never answered; FS_STOPPED: nothing runs either (a
// stop during the upload sends the loader, or the code just started, back
// to the DOS at once).
int16_t fs_begin(uint8_t device, fs_stats* stats);
// A list, restarting the drive code when it is lost. FS_OK: every sector
// has its code and the drive code waits for the next list. FS_LOST and
// FS_STOPPED end the session (the timer's gate put back): call fs_abandon,
// not fs_end. On FS_STOPPED the drive code is left as it was, mid-exchange:
// it gives up by itself after its silence limit and its queued jobs (the
// PC does not wait for that).
int16_t fs_read(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                fs_stats* stats);
// A sector written through the write part (fast_write.h; fu_write_part set
// before fs_begin), restarting the drive code when it is lost and writing
// the sector again. As fs_read; on FS_OK `*result` is the job's result.
int16_t fs_write(uint8_t track, uint8_t sector, const uint8_t* data, uint8_t* result,
                 fs_stats* stats);
// Stops the drive code and waits until the drive is back in its DOS. False
// if it did not come back in time.
bool fs_end();
// Leaves the drive code to its silence limit: the PC's lines released.
void fs_abandon();

// Waits until the drive code is surely gone: the lines free for longer than
// its silence limit. False if the drive still holds a line after the wait's
// bound (it is not in its DOS), or a stop was asked for.
bool fs_wait_drive_code_gone();
