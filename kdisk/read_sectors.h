// The read itself: every sector once, track by track in sector order; then
// up to `retries` passes over the sectors the drive could not read. The
// good data of a failing disk is in before any time goes into its bad
// sectors, and a sector that reads on a later pass (a weak one, worn) is
// taken as read.
//
// A track without sync: once the first two sectors tried on a track have
// both failed with 21 (no sync mark found, after the drive's own retries),
// and nothing on it has read, the track is taken as one without sync (never
// formatted, or wiped): its other sectors are not tried, and count as 21.
// The retry passes try those two again; should one of them read, the track
// was not without sync after all, and its other sectors are read then.
#pragma once

#include <stdint.h>

#include "kdisk/options.h"
#include "kdisk/sector_source.h"

enum read_end : uint8_t {
    READ_COMPLETE,      // every sector has its outcome
    READ_STOPPED,       // a stop was asked for
    READ_BUS_FAILED,    // a transfer failed: the bus status says how
    READ_DRIVE_FAILED,  // the drive answered what no read can give
};

// How many 21s, from the first sectors tried on a track, make it a track
// without sync.
const int16_t NO_SYNC_SECTORS = 2;

// Reads into rescue_image (started for options.tracks) from the open source.
// `last` is the source's last result (its message, for READ_DRIVE_FAILED).
read_end read_all_sectors(const kdisk_options& options, fetched_sector* last);
