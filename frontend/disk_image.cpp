#include "frontend/disk_image.h"

#include <stdio.h>

#include "frontend/disk_read.h"
#include "platform/platform.h"

const char* const IMAGE_FILE_NAME = "testdisk.d64";

static bool write_chain(FILE* file, const block_node* chain) {
    int16_t nodes = 0;
    for (const block_node* node = chain; node && nodes < DISK_SECTORS; node = node->next) {
        nodes++;
        if (node->length <= 0) continue;
        const size_t length = size_t(node->length);
        if (fwrite(node->data, 1, length, file) != length) return false;
    }
    return true;
}

void write_image(const block_node* chain, const char* file_name) {
    if (!chain) return;
    FILE* file = fopen(file_name, "wb");
    if (!file) {
        console_printf("cannot write %s\n", file_name);
        return;
    }
    const bool written = write_chain(file, chain);
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        remove(file_name);
        console_printf("cannot write %s\n", file_name);
    }
}
