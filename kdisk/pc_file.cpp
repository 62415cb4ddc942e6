#include "kdisk/pc_file.h"

#include <stdio.h>
#include <stdlib.h>

pc_file read_pc_file(const char* path, uint32_t most) {
    pc_file f = {0, 0, false};
    FILE* in = fopen(path, "rb");
    if (!in) return f;
    // One byte more than the most: a file that fills it is too long.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(most + 1));
    if (bytes) {
        uint32_t got = 0;
        for (;;) {
            const size_t n = fread(bytes + got, 1, most + 1 - got, in);
            got += uint32_t(n);
            if (n == 0 || got > most) break;
        }
        if (got > most) {
            free(bytes);
            f.too_long = true;
        } else {
            f.bytes = bytes;
            f.size = got;
        }
    }
    fclose(in);
    return f;
}

void free_pc_file(pc_file* file) {
    free(file->bytes);
    file->bytes = 0;
}
