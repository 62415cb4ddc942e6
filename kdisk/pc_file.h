// A file of the PC read whole into memory, for a command that sends it.
#pragma once

#include <stdint.h>

struct pc_file {
    uint8_t* bytes;  // null when it could not be read
    uint32_t size;
    bool too_long;   // longer than the most the caller takes: not read
    bool no_memory;  // no room to hold it: not read
};

// Reads at most `most` bytes; a longer file is not read (too_long). Prints
// nothing.
pc_file read_pc_file(const char* path, uint32_t most);
void free_pc_file(pc_file* file);
