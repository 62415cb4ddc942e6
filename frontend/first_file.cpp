// The file load: OPEN the file on channel 2, TALK on its DATA byte, and take
// its bytes block by block (254 a block) until the one with EOI.
#include "frontend/first_file.h"

#include "busdriver/bus.h"
#include "frontend/directory.h"
#include "frontend/menu_items.h"
#include "platform/platform.h"

static const uint8_t FILE_NUMBER = 8;
static const uint16_t BLOCK_PAYLOAD = 254;

static bool failed(uint8_t status) {
    return (status & 0x0F) != 0;
}

// The clean-up after every load: the status is that of the transfer.
static void close_load(bool talking) {
    const uint8_t saved = bus_status();
    bus_set_status(BUS_OK);
    if (talking) {
        bus_untalk();
        file_close(FILE_NUMBER);
    }
    keyboard_enable(1);
    bus_set_status(saved);
}

// Appends a zeroed node behind `current`; null when memory is out.
static block_node* append_node(block_node* current) {
    block_node* node = new_block_node();
    current->next = node;
    return node;
}

block_node* load_first_file(const char* name, uint8_t device) {
    char drive_name[22] = "0:";
    for (uint16_t i = 0; name[i] && uint16_t(i + 3) < sizeof drive_name; i++) {
        drive_name[i + 2] = name[i];
        drive_name[i + 3] = 0;
    }
    keyboard_enable(0);  // nothing may take the CPU from the bus until the end
    block_node* first = new_block_node();
    if (!first) {
        close_load(false);
        report_out_of_memory();
        return 0;
    }

    uint8_t secondary = 2;
    file_open(FILE_NUMBER, device, &secondary, drive_name);
    if (failed(bus_status())) {
        close_load(false);  // no TALK to a file that is not open
        return first;
    }
    uint8_t talk_device, data_byte;
    file_lookup(FILE_NUMBER, &talk_device, &data_byte);
    bus_talk(talk_device);
    bus_talk_secondary(data_byte);

    int16_t block = 1;
    console_printf("\n");
    block_node* current = first;
    uint16_t i = 0;
    bool out_of_memory = false;
    bool too_long = false;
    for (;;) {
        for (i = 0; i < BLOCK_PAYLOAD; i++) {
            current->data[i] = bus_receive_byte();
            if (failed(bus_status()) || bus_status() == BUS_EOI) break;
        }
        const uint8_t status = bus_status();
        if (status != BUS_EOI) {
            // A failed block keeps the bytes that arrived before the failure.
            current->length = int16_t(failed(status) ? i : BLOCK_PAYLOAD);
            if (status == BUS_OK && block >= MAX_FILE_BLOCKS) {
                too_long = true;
            } else {
                block_node* next = append_node(current);
                if (next) {
                    current = next;  // length 0 until data comes
                } else {
                    out_of_memory = true;
                }
            }
        }
        bool error_line = false;
        if (failed(status)) {
            console_printf("Error = %i   ActByte = %i\n", status, i);
            error_line = true;
        }
        // The counter overwrites itself on the row above; after an error
        // line it goes below it, so both stay readable.
        if (!error_line) console_move_cursor(1, console_cursor_row() - 1);
        console_printf("%i\n", block);
        block++;
        if (status != BUS_OK || out_of_memory || too_long) break;
    }
    if (bus_status() == BUS_EOI) current->length = int16_t(i + 1);

    if (too_long) {
        console_printf("file longer than the disk: stopped\n");
        bus_set_status(STATUS_FILE_TOO_LONG);
    }
    close_load(true);
    if (out_of_memory) report_out_of_memory();
    return first;
}

// A load that ended normally with fewer blocks than the directory gives the
// file was cut short (a talker too slow for the end-or-identify window sends
// every byte as if it were the last): that is reported, not taken as the file.
static void check_against_directory(const block_node* chain, int16_t blocks) {
    if (bus_status() != BUS_EOI) return;
    int16_t loaded = 0;
    for (const block_node* node = chain; node; node = node->next) loaded++;
    if (blocks <= 0 || loaded >= blocks) return;
    console_printf("file shorter than its directory entry: %i of %i blocks\n", loaded, blocks);
    bus_set_status(STATUS_FILE_SHORT);
}

// The load runs even when the directory read failed, with whatever record 0
// then holds; the status is then that failure unless the load had one of its
// own, so a listing that failed is never hidden by a load that did not.
block_node* load_first_listed_file(uint8_t device) {
    read_directory(device);
    const uint8_t directory_status = bus_status();
    console_printf("loading %s (%i blocks)\n", dir_table[0].name, dir_table[0].blocks);
    block_node* chain = load_first_file(dir_table[0].name, device);
    check_against_directory(chain, dir_table[0].blocks);
    if (failed(directory_status) && !failed(bus_status())) bus_set_status(directory_status);
    return chain;
}

void load_first_directory_file(uint8_t device) {
    free_chain(load_first_listed_file(device));
}
