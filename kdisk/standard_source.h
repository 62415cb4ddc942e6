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
// Shared by the read's and the write's drive code (COMMAND names the
// command in their lines). Whether the drive can run it: a 1541 with DOS
// 2.6 answers (asked again once the drive code of a PC that died has given
// up). FAST_UNAVAILABLE: the line printed says why not.
fast_open_result fast_drive_fits(uint8_t device, const char* command);
// After fs_begin failed with `begun`: FAST_FAILED for a bus that failed or
// a stop; else FAST_UNAVAILABLE, said in one line.
fast_open_result fast_begin_failed(int16_t begun, const char* command);
// "COMMAND: WHY: using the standard protocol".
void say_standard(const char* command, const char* why);
void fast_want(int16_t track, const bool* wanted);
fetch_result fast_next(fetched_sector* out);
void fast_close();

// The drive's message for a job's error number in out->code, as the DOS
// words it ("23,READ ERROR,18,05"), for out's track and sector.
void job_error_message(fetched_sector* out);
// The same into `m` (room for 32), for a write job's numbers too (25 WRITE
// ERROR, 26 WRITE PROTECT ON).
void job_message_text(char* m, int16_t code, int16_t track, int16_t sector);
