// Sectors read through kdisk's drive code, already uploaded and started:
// the PC's bookkeeping over fast_transfer's exchanges.
#pragma once

#include <stdint.h>

struct fr_sector {
    uint8_t track;
    uint8_t sector;
};

// What a whole read came to.
const int16_t FR_OK = 0;
const int16_t FR_LOST = 1;  // the drive code went away or never answered

// A sector not read yet, in `codes`.
const uint8_t FR_PENDING = 0xFF;

// Reads the sectors of `list` whose code is FR_PENDING into `data` (256
// bytes each, in the list's order) with each one's DOS error code in
// `codes` (0 read, else the drive's number: 20-29 as the drive gives them);
// the others are kept, so a read that ended may carry on. They are asked
// for one job at a time in the order the turning disk favours (whatever
// the list's order): the nearest track first, on it a sector well past
// the last one. A T/S no disk has gets 66 (ILLEGAL TRACK OR SECTOR)
// without being asked for. A frame whose check fails is asked for again;
// `resends` counts those. FR_LOST ends the read.
int16_t fast_read_sectors(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                          uint16_t* resends);

// The raw pass first (on unless a caller turns it off): track by track,
// the nearest first, the drive sends every sector of a track straight off
// the disk as their headers pass, each once, and the pending ones are
// decoded here and taken only if clean (a track with fewer than half its
// sectors pending is left to the job queue); what it did not get clean is
// read through the job queue, so its code and bytes are the drive's own.
// What the last read's raw pass came to:
extern bool fr_raw_read;
struct fr_raw_counts {
    uint16_t taken;       // clean, taken raw
    uint16_t not_clean;   // a frame whose sector failed a check
    uint16_t missed;      // a MISSED frame: no header still owed came in time
    uint16_t bad_frames;  // a frame whose own check failed
};
extern fr_raw_counts fr_raw_count;

// The DOS error number of a job result ($01 OK = 0).
uint8_t fr_dos_code(uint8_t job_result);
