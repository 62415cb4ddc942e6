// Menu item (2): the directory, then its first file.
#include "frontend/first_file_item.h"

#include "busdriver/bus.h"
#include "frontend/directory.h"
#include "frontend/file_load.h"
#include "frontend/menu_items.h"
#include "frontend/status_codes.h"
#include "platform/platform.h"

// A load that ended normally with fewer blocks than the directory gives is
// noted. It is no failure: real disks often hold entries that claim more
// blocks than their chain (directory art, edited entries), and such a file
// loads whole. The note still shows a load cut short by a talker too slow
// for the end-or-identify window (every byte arrives as if it were the
// last, so the load ends after its first).
static void check_against_directory(const block_node* chain, int16_t blocks) {
    if (bus_status() != BUS_EOI) return;
    int16_t loaded = 0;
    for (const block_node* node = chain; node; node = node->next) loaded++;
    if (blocks <= 0 || loaded >= blocks) return;
    console_printf("file shorter than its directory entry: %i of %i blocks\n", loaded, blocks);
}

// The load runs even when the directory read failed, with whatever record 0
// then holds; the status is then that failure unless the load had one of its
// own, so a listing that failed is never hidden by a load that did not.
block_node* load_first_file(uint8_t device) {
    read_directory(device);
    const bus_code directory_status = bus_status();
    console_printf("loading %s (%i blocks)\n", dir_table[0].name, dir_table[0].blocks);
    block_node* chain = load_file(dir_table[0].name, device);
    check_against_directory(chain, dir_table[0].blocks);
    if (bus_failed(directory_status) && !bus_failed(bus_status())) bus_set_status(directory_status);
    return chain;
}

void read_first_file(uint8_t device) {
    free_chain(load_first_file(device));
}
