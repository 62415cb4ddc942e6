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

// Starts (not counting the first) after a lost drive code before giving up.
const uint8_t FS_RESTARTS = 3;

struct fs_stats {
    uint8_t restarts;
    uint16_t resends;
};

// `codes` as fast_read_sectors takes them: FR_PENDING for each sector to
// read. On FS_UPLOAD_FAILED nothing ran (the bus status tells a bus failure
// from a drive whose RAM did not take the code); the caller may read in
// the standard way. The drive is in its DOS, lines released, on every
// return.
int16_t fast_read_list(uint8_t device, const fr_sector* list, uint16_t count, uint8_t* data,
                       uint8_t* codes, fs_stats* stats);

// Waits until the drive code is surely gone: the lines free for longer than
// its silence limit. False if the drive still holds a line after the wait's
// bound (it is not in its DOS).
bool fs_wait_drive_code_gone();
