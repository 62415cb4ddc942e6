// The two sources behind sector_source.h, each with the same four steps:
// the standard one (sector_source.cpp) and the fast one (fast_source.cpp,
// kdisk's drive code). source_choice.cpp picks one when the read starts.
#pragma once

#include "kdisk/sector_source.h"

bool standard_open(uint8_t device, char* why, uint16_t why_size);
void standard_want(int16_t track, const bool* wanted);
fetch_result standard_next(fetched_sector* out);
void standard_close();

// What opening the fast source came to.
enum fast_open_result : uint8_t {
    FAST_OPENED,       // the drive code runs: the fast source reads
    FAST_UNAVAILABLE,  // no drive code (the line printed says why): read the standard way
    FAST_FAILED,  // as standard_open's false: the bus failed, or the drive cannot read the disk
};
fast_open_result fast_open(uint8_t device, char* why, uint16_t why_size);
// The drive's identity, asked again once the drive code of a PC that died
// has given up (until then it answers no bus command). False as
// identify_drive's.
struct drive_identity;
bool identify_after_a_dead_pc(uint8_t device, drive_identity* identity);
void fast_want(int16_t track, const bool* wanted);
fetch_result fast_next(fetched_sector* out);
void fast_close();

// The drive's message for a job's error number in out->code, as the DOS
// words it ("23,READ ERROR,18,05"), for out's track and sector.
void job_error_message(fetched_sector* out);
