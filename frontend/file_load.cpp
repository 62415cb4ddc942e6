// The file load: OPEN the file on channel 2, TALK on its DATA byte, and take
// its bytes block by block (254 a block) until the one with EOI.
#include "frontend/file_load.h"

#include "busdriver/bus.h"
#include "frontend/directory.h"
#include "frontend/menu_items.h"
#include "frontend/status_codes.h"
#include "platform/platform.h"

static const uint8_t FILE_NUMBER = 8;
static const uint16_t BLOCK_PAYLOAD = 254;

// The clean-up after every load: the status is that of the transfer.
static void close_load(bool talking) {
    const status_guard keep;
    if (talking) {
        bus_untalk();
        file_close(FILE_NUMBER);
    }
    keyboard_enable(1);
}

// The block counter overwrites itself on the row above; after an error line
// it goes below it, so both stay readable.
static void show_counter(uint8_t status, uint16_t byte, int16_t block) {
    bool error_line = false;
    if (bus_failed(status)) {
        console_printf("Error = %i   ActByte = %i\n", status, byte);
        error_line = true;
    }
    if (!error_line) console_move_cursor(1, console_cursor_row() - 1);
    console_printf("%i\n", block);
}

// Appends a zeroed node behind `current`; null when memory is out.
static block_node* append_node(block_node* current) {
    block_node* node = new_block_node();
    current->next = node;
    return node;
}

// A name from the disk goes to the drive as a pattern: a byte the drive
// would read as syntax of the command (a comma before a file type and
// mode, so "A,S,W" would open a file for writing; a colon, an equals sign,
// the CR that ends a command) is sent as '?', its one-character wildcard.
// The open is then always a read of the first entry that matches, the one
// the name came from.
static char name_byte(char c) {
    return c == ',' || c == ':' || c == '=' || c == '\r' ? '?' : c;
}

static block_node* load(const char* name, uint8_t device, bool shown) {
    char drive_name[22] = "0:";
    for (uint16_t i = 0; name[i] && uint16_t(i + 3) < sizeof drive_name; i++) {
        drive_name[i + 2] = name_byte(name[i]);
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
    if (bus_failed(bus_status())) {
        close_load(false);  // no TALK to a file that is not open
        return first;
    }
    uint8_t talk_device, data_byte;
    file_lookup(FILE_NUMBER, &talk_device, &data_byte);
    bus_talk(talk_device);
    bus_talk_secondary(data_byte);

    int16_t block = 1;
    if (shown) console_printf("\n");
    block_node* current = first;
    uint16_t i = 0;
    bool out_of_memory = false;
    bool too_long = false;
    for (;;) {
        for (i = 0; i < BLOCK_PAYLOAD; i++) {
            current->data[i] = bus_receive_byte();
            if (bus_failed(bus_status()) || bus_status() == BUS_EOI) break;
        }
        const bus_code status = bus_status();
        if (status != BUS_EOI) {
            // A failed block keeps the bytes that arrived before the failure.
            current->length = int16_t(bus_failed(status) ? i : BLOCK_PAYLOAD);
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
        if (shown) show_counter(status, i, block);
        block++;
        if (status != BUS_OK || out_of_memory || too_long) break;
    }
    if (bus_status() == BUS_EOI) current->length = int16_t(i + 1);

    if (too_long) {
        if (shown) console_printf("file longer than the disk: stopped\n");
        bus_set_status(STATUS_FILE_TOO_LONG);
    }
    close_load(true);
    if (out_of_memory) report_out_of_memory();
    return first;
}

block_node* load_file(const char* name, uint8_t device) {
    return load(name, device, true);
}

block_node* load_file_silently(const char* name, uint8_t device) {
    return load(name, device, false);
}
