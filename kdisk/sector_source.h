// Where the sectors of a whole-disk read come from: the one step that a
// faster transfer replaces, with the retries, the error map, the image file
// and the progress above it unchanged. The read names a track and the
// sectors of it that it still wants; the source hands sectors back one at a
// time, in the order it reads them, each with the drive's word on it.
//
// The fast source has kdisk's drive code read a track's wanted sectors
// through the drive's job queue, then hands them back one by one; the
// drive code stays in the drive from the first track to the last.
//
// The standard source reads each sector as KESTREL's item (3) does: "U1"
// into the "#" buffer on channel 5, the drive's message, the buffer's 256
// bytes. Tracks 36 to 40, which the drive's block commands refuse, go
// through the drive's job queue instead (M-W of the job, M-R until it is
// done), into the same buffer.
#pragma once

#include <stdint.h>

struct fetched_sector {
    int16_t track;
    int16_t sector;
    int16_t code;      // the drive's error number: below 20 read; else why not
    bool has_data;     // `data` is what the drive read: the sector, or (23) its spoilt bytes
    char message[41];  // the drive's message about it
    uint8_t data[256];
};

enum fetch_result : uint8_t {
    FETCH_SECTOR,        // one more sector in the result
    FETCH_TRACK_DONE,    // every wanted sector of the track has been handed back
    FETCH_BUS_FAILED,    // a transfer failed: the bus status says how
    FETCH_DRIVE_FAILED,  // the drive answered what a read cannot give (its message in the result)
    FETCH_STOPPED,       // a stop was asked for (platform_stop_requested)
};

// Prepares the drive. False when the bus failed or the drive could not give
// a buffer (the message says which, zero-terminated, at most 80 bytes).
// `fast`: kdisk's drive code reads, when the drive is a 1541 with DOS 2.6
// and takes the code; else (saying so in one line) the standard source.
bool source_open(uint8_t device, bool fast, char* why, uint16_t why_size);
// The sectors wanted of `track`: wanted[s] for sector s. The source reads the
// array as it goes, so the caller may take a sector off it meanwhile.
void source_want(int16_t track, const bool* wanted);
fetch_result source_next(fetched_sector* out);
// Gives the drive's files back. After a stop or a bus failure it only
// releases the lines when the drive does not answer at once. The status
// stays as it was.
void source_close();

// Whether a drive error number is one of a sector the disk cannot give
// (20-29, 74), as opposed to a command the drive refused.
bool is_disk_error(int16_t code);
