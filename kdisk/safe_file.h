// Writing an output file so that it appears under its name only when
// whole: the bytes go to a new temporary file in the same directory, which
// then takes the name's place in one step. A run that fails or is cut off
// leaves an older file of that name as it was.
//
// What already stands at the name decides: nothing or a regular file is
// fine; anything else (a directory, a device, a symbolic link) is refused
// unless forced, and then written straight into (a link is followed).
#pragma once

#include <stdint.h>
#include <stdio.h>

const uint16_t SAFE_FILE_NAME_SIZE = 256;

enum safe_file_check {
    SAFE_FILE_FINE,
    SAFE_FILE_NOT_REGULAR,  // a directory, device or link stands there
    SAFE_FILE_BAD_NAME,     // empty, or too long for the temporary name
};

struct safe_file {
    FILE* file;
    bool direct;  // forced onto what is no regular file: no temporary file
    char target[SAFE_FILE_NAME_SIZE];
    char temporary[SAFE_FILE_NAME_SIZE];
};

// Whether `target` may be written (before anything is read for it).
safe_file_check check_output_name(const char* target, bool force);

// Opens the temporary file (or, forced, the target itself); false when it
// cannot be made.
bool safe_file_begin(safe_file* f, const char* target, bool force);
bool safe_file_write(safe_file* f, const void* data, uint32_t size);
// Closes the file and puts it in the target's place; false (and nothing
// left behind) when that failed.
bool safe_file_commit(safe_file* f);
// Closes and removes the temporary file; the target stays as it was.
void safe_file_abandon(safe_file* f);

// The name a partial output is kept under: NAME.part, or on DOS the name's
// base with the extension .PRT.
void partial_name_for(const char* target, char* out, uint16_t size);
