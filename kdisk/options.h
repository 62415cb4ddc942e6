// Everything kdisk's command line sets, in one plain struct that every
// command reads. Fixed-size fields only: the DOS build has no containers.
#pragma once

#include <stdint.h>

// Whether an image gets the error-byte block after the sectors.
enum kdisk_error_map {
    ERROR_MAP_AUTO,    // only when some sector could not be read
    ERROR_MAP_ALWAYS,  // also for a disk without a bad sector (all bytes 01)
    ERROR_MAP_NEVER,   // never: bad sectors stay in the image as read
};

struct kdisk_options {
    int16_t port;     // LPT number, 1 to 4
    uint8_t device;   // 8 to 11 (default 8)
    uint8_t cable;    // 0 Tamlink, 1 X1541 (default 1)
    int16_t retries;  // further tries of a sector the drive could not read (default 2)
    int16_t tracks;   // 35 or 40 (default 35)
    kdisk_error_map error_map;
    bool keep_partial;  // a run that stops part-way keeps what it has, under a name saying so
    bool force;         // replace what stands at an output name even if it is no regular file
    bool progress;      // a progress line: on a terminal, unless --no-progress
    bool quiet;         // only results and failures, no notes
    bool map;           // the disk map also when the output is not a terminal
    bool machine;       // output for programs: tab-separated fields
    bool standard;      // the drive's standard protocol only, never drive code of ours
    bool yes;           // a command that overwrites a disk does not ask first
    bool quick;         // format: a new name on a formatted disk ("N:NAME"), no new tracks
    char file_type;     // put: 'P', 'S' or 'U'; 0 for the type the file's extension gives
};

// The defaults above, before the command line is read.
void default_options(kdisk_options* options);
