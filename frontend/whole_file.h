// Writing a file whole or not at all. The bytes go to a new file of its own
// beside the final name; only once that file is complete and closed does it
// take the final name, replacing what stood there (a symbolic link itself,
// never the file it points to). A run that fails or is abandoned leaves the
// final name as it was, and no file of its own behind; two runs at once
// each write their own file, and the last to finish stands.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "platform/platform.h"

struct whole_file {
    const char* final_name;  // the caller's, kept until commit or abandon
    FILE* file;              // null once closed
    char temporary[FILE_NAME_SIZE];
    char reason[64];  // after a failure: the system's reason
};

// Makes the new file beside `final_name`. False when it cannot be made
// (the directory takes no new file): `reason` says why, nothing is left.
bool whole_file_begin(whole_file* f, const char* final_name);
// Appends bytes. False when they cannot all be written: `reason` says why;
// the file is then abandoned.
bool whole_file_write(whole_file* f, const void* data, uint16_t length);
// Closes the file and gives it the final name. False when either fails:
// `reason` says why, the final name is as it was and the file is gone.
bool whole_file_commit(whole_file* f);
// Closes and removes the file: the final name is as it was.
void whole_file_abandon(whole_file* f);

// Whether the directory of `final_name` takes a new file now (one is made
// and removed again); `reason` says why not.
bool whole_file_can_be_made(whole_file* f, const char* final_name);
