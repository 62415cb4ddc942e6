// The whole-disk read: "I" to initialise, the command channel as logical
// file 15 and a buffer "#" as logical file 5; per sector "U1 5 0 T S" on the
// command channel and 256 bytes read back from the buffer.
#include "frontend/disk_read.h"

#include "busdriver/bus.h"
#include "platform/platform.h"

static const uint8_t COMMAND_FILE = 15;
static const uint8_t BUFFER_FILE = 5;
static const int16_t LAST_TRACK = 35;

static bool failed() {
    return (bus_status() & 0x0F) != 0;
}

// Closes the files given (0: none), keeping the status of what went before.
static void close_files(uint8_t first, uint8_t second) {
    const uint8_t saved = bus_status();
    if (first) file_close(first);
    if (second) file_close(second);
    bus_set_status(saved);
}

bool next_sector(int16_t* track, int16_t* sector) {
    const int16_t last = *track < 18 ? 20 : *track < 25 ? 18 : *track < 31 ? 17 : 16;
    if (*sector < last) {
        ++*sector;
        return true;
    }
    *sector = 0;
    ++*track;
    return *track <= LAST_TRACK;
}

void to_decimal(int16_t value, char* text) {
    char digits[6];
    int n = 0;
    uint16_t rest = uint16_t(value);
    do {
        digits[n++] = char('0' + rest % 10);
        rest = uint16_t(rest / 10);
    } while (rest != 0 && n < 5);
    for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    text[n] = 0;
}

// The drive's message, read on the command channel already open (a CLOSE
// of channel 15 would close the buffer too), as its printable text. False
// when the read failed, or was cut short: the message's last byte is its
// CR, and any other byte marked as the last (a talker too slow for the
// end-or-identify window) means it was, and it says nothing.
// Reads of the rest of a message that was cut off: a message has at most
// 40 bytes, and each read that gets on takes one at least. A drive that
// takes the TALK and then sends nothing so many times running has stopped.
static const int MESSAGE_DRAIN_TRIES = 40;
static const int MESSAGE_EMPTY_READS = 8;

static uint16_t read_message_bytes(uint8_t* text, uint16_t size) {
    const uint16_t length = file_read(COMMAND_FILE, text, uint16_t(size - 1));
    const uint8_t saved = bus_status();
    bus_untalk();
    bus_set_status(saved);
    return length;
}

static bool read_message(uint8_t* text, uint16_t size) {
    uint16_t length = read_message_bytes(text, size);
    if (failed()) {
        // Cut off once the drive was talking, the rest of the message would
        // wait for the next reader (item (4) would show a piece of it): it
        // is read on to its end and dropped, while the drive still takes
        // the TALK and, within a few reads, sends a byte. The status stays
        // the failure's.
        const uint8_t failure = bus_status();
        uint8_t rest[41];
        int empty_reads = 0;
        for (int tries = 0; tries < MESSAGE_DRAIN_TRIES && length > 0 && failed(); tries++) {
            if (bus_status() == BUS_NO_DEVICE || empty_reads == MESSAGE_EMPTY_READS) break;
            length = read_message_bytes(rest, sizeof rest);
            // The byte that failed is stored too: a read of one got none.
            empty_reads = length > 1 ? 0 : empty_reads + 1;
        }
        bus_set_status(failure);
        return false;
    }
    if (bus_status() == BUS_EOI && (length == 0 || text[length - 1] != '\r')) {
        bus_set_status(uint8_t(BUS_ENDED_EARLY));
        return false;
    }
    uint16_t shown = 0;
    for (uint16_t i = 0; i < length; i++)
        if (text[i] >= 0x20 && text[i] < 0x7A) text[shown++] = text[i];
    text[shown] = 0;
    return true;
}

// After "U1" the drive's message says whether the sector came into the
// buffer: codes below 20 are no error. Anything else, a message that is no
// message included, is shown and ends the read; so does a message cut short.
static bool sector_in_buffer() {
    uint8_t text[41];
    if (!read_message(text, sizeof text)) return false;
    const bool digits = text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
    if (digits && text[0] < '2') return true;
    console_printf("drive: %s\n", (const char*)text);
    bus_set_status(STATUS_SECTOR_UNREADABLE);
    return false;
}

// A sector's transfer failed (a time-out, a glitch, the drive switched off):
// what the drive says, once it answers, goes with the error line, whose
// status stays that of the failure.
static void show_message_after_failure() {
    const uint8_t failure = bus_status();
    uint8_t text[41];
    if (read_message(text, sizeof text) && text[0])
        console_printf("drive: %s\n", (const char*)text);
    bus_set_status(failure);
}

void read_buffer(uint8_t file_number, block_node* node) {
    uint8_t device, data_byte;
    file_lookup(file_number, &device, &data_byte);
    bus_talk(device);
    bus_talk_secondary(data_byte);
    for (uint16_t i = 0; i < 256; i++) {
        const uint8_t byte = bus_receive_byte();
        if (failed()) break;  // nothing arrived: the byte stays as it was
        node->data[i] = byte;
    }
    const uint8_t saved = bus_status();
    bus_untalk();
    bus_set_status(saved);
}

uint16_t block_read_command(int16_t track, int16_t sector, char* text) {
    const char prefix[] = "U1 5 0 ";
    uint16_t n = 0;
    for (; prefix[n]; n++) text[n] = prefix[n];
    to_decimal(track, text + n);
    while (text[n]) n++;
    text[n++] = ' ';
    to_decimal(sector, text + n);
    while (text[n]) n++;
    return n;
}

block_node* read_disk(uint8_t device) {
    int16_t track = 1;
    int16_t sector = -1;
    send_drive_command(device, "I");
    if (failed()) return 0;
    uint8_t secondary = COMMAND_FILE;
    file_open(COMMAND_FILE, device, &secondary, "");
    if (failed()) {
        close_files(COMMAND_FILE, 0);
        return 0;
    }
    secondary = BUFFER_FILE;
    file_open(BUFFER_FILE, device, &secondary, "#");
    if (failed()) {
        close_files(BUFFER_FILE, COMMAND_FILE);
        return 0;
    }

    block_node* first = new_block_node();
    block_node* current = first;
    const int progress_row = console_cursor_row();
    while (current && next_sector(&track, &sector)) {
        console_move_cursor(1, progress_row);
        console_printf("T = %X  S = %X   \n", track, sector);
        char command[16];
        const uint16_t length = block_read_command(track, sector, command);
        file_write(COMMAND_FILE, (const uint8_t*)command, length);
        if (!failed()) read_buffer(BUFFER_FILE, current);
        // The sector was not read, or its read broke off: its node keeps
        // length 0, so the image holds only whole sectors as the disk has them.
        if (failed()) {
            show_message_after_failure();
            break;
        }
        // Once its bytes are in, the drive's message tells whether they are
        // the sector's (the job waits for the drive as the buffer read does).
        if (!sector_in_buffer()) break;  // its node keeps length 0
        current->length = 256;
        if (track != LAST_TRACK || sector != 16) {
            current->next = new_block_node();
            current = current->next;
        }
        if (failed()) break;
    }
    close_files(BUFFER_FILE, COMMAND_FILE);
    if (!current) report_out_of_memory();
    return first;
}
