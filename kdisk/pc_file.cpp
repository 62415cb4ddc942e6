#include "kdisk/pc_file.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// Reads up to `room` bytes into `bytes`, or only counts them when `bytes`
// is null. False when a read failed part-way (which is no shorter file).
bool read_all(const char* path, uint8_t* bytes, uint32_t room, uint32_t* got) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    uint8_t piece[256];
    *got = 0;
    for (;;) {
        uint8_t* to = bytes ? bytes + *got : piece;
        uint32_t want = room - *got;
        if (!bytes && want > sizeof piece) want = sizeof piece;
        if (want == 0) break;
        const size_t n = fread(to, 1, want, in);
        *got += uint32_t(n);
        if (n == 0) break;
    }
    const bool fine = !ferror(in);
    fclose(in);
    return fine;
}

}  // namespace

// The file is counted first and then read into a block of its own size, so
// that a small file needs little memory (a DOS program under a memory
// manager has little to give).
pc_file read_pc_file(const char* path, uint32_t most) {
    pc_file f = {0, 0, false, false};
    uint32_t size = 0;
    // One byte more than the most: a file that fills it is too long.
    if (!read_all(path, 0, most + 1, &size)) return f;
    if (size > most) {
        f.too_long = true;
        return f;
    }
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size + 1));
    if (!bytes) {
        f.no_memory = true;
        return f;
    }
    uint32_t got = 0;
    // A file that changed between the two reads is not taken.
    if (!read_all(path, bytes, size + 1, &got) || got != size) {
        free(bytes);
        return f;
    }
    f.bytes = bytes;
    f.size = size;
    return f;
}

void free_pc_file(pc_file* file) {
    free(file->bytes);
    file->bytes = 0;
}
