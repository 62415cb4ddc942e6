/*
 * Streams a sector chain into a whole_file, which is begun only once some node proves to hold
 * bytes and is committed after the last write. A begin, write or commit that fails ends the work
 * with one report, whose reason comes from the whole_file.
 */
#include "frontend/disk_image.h"

#include "frontend/disk_read.h"
#include "frontend/whole_file.h"
#include "platform/platform.h"

const char* const IMAGE_FILE_NAME = "testdisk.d64";

static void report(const char* file_name, const whole_file* f) {
    console_printf("cannot write %s: %s\n", file_name, f->reason);
}

// The nodes that go into the image: at most 683, and only those with bytes.
static bool holds_a_sector(const block_node* chain) {
    int16_t nodes = 0;
    for (const block_node* node = chain; node && nodes < DISK_SECTORS; node = node->next, nodes++)
        if (node->length > 0) return true;
    return false;
}

void write_image(const block_node* chain, const char* file_name) {
    if (!holds_a_sector(chain)) return;
    whole_file f;
    if (!whole_file_begin(&f, file_name)) return report(file_name, &f);
    int16_t nodes = 0;
    for (const block_node* node = chain; node && nodes < DISK_SECTORS; node = node->next) {
        // Counted before the length test, so empty nodes use up the 683 too, just as in
        // holds_a_sector.
        nodes++;
        if (node->length <= 0) continue;
        if (!whole_file_write(&f, node->data, uint16_t(node->length))) return report(file_name, &f);
    }
    if (!whole_file_commit(&f)) report(file_name, &f);
}

bool image_file_can_be_made(const char* file_name) {
    whole_file f;
    if (whole_file_can_be_made(&f, file_name)) return true;
    report(file_name, &f);
    return false;
}
