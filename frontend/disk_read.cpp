// The whole-disk read: "I" to initialise, the command channel as logical
// file 15 and a buffer "#" as logical file 5; per sector "U1 5 0 T S" on the
// command channel and 256 bytes read back from the buffer.
#include "frontend/disk_read.h"

#include "busdriver/bus.h"
#include "frontend/status_codes.h"
#include "platform/platform.h"

static const uint8_t COMMAND_FILE = SECTOR_COMMAND_FILE;
static const uint8_t BUFFER_FILE = SECTOR_BUFFER_FILE;
static const int16_t LAST_TRACK = 35;

// Closes the files given (0: none), keeping the status of what went before.
static void close_files(uint8_t first, uint8_t second) {
    const status_guard keep;
    if (first) file_close(first);
    if (second) file_close(second);
}

// Ends a talk, keeping the status of the bytes read.
static void end_talk() {
    const status_guard keep;
    bus_untalk();
}

int16_t sectors_on_track(int16_t track) {
    if (track < 1 || track > 40) return 0;
    return track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17;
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

// Reads of the rest of a message that was cut off: a message has at most
// 40 bytes, and each read that gets on takes one at least. A drive that
// takes the TALK and then sends nothing so many times running has stopped.
static const int MESSAGE_DRAIN_TRIES = 40;
static const int MESSAGE_EMPTY_READS = 8;

static uint16_t read_message_bytes(uint8_t* message, uint16_t size) {
    const uint16_t length = file_read(COMMAND_FILE, message, uint16_t(size - 1));
    end_talk();
    return length;
}

// Cut off once the drive was talking, the rest of a message would wait for
// the next reader (item (4) would show a piece of it): it is read on to its
// end and dropped, while the drive still takes the TALK and, within a few
// reads, sends a byte. The status stays the failure's.
static void drop_rest_of_message(uint16_t length) {
    const status_guard keep;
    bus_code last = keep.kept;
    uint8_t rest[41];
    int empty_reads = 0;
    for (int tries = 0; tries < MESSAGE_DRAIN_TRIES && length > 0; tries++) {
        if (!bus_failed(last) || last == BUS_NO_DEVICE || empty_reads == MESSAGE_EMPTY_READS)
            break;
        length = read_message_bytes(rest, sizeof rest);
        last = bus_status();
        // The byte that failed is stored too: a read of one got none.
        empty_reads = length > 1 ? 0 : empty_reads + 1;
    }
}

bool read_sector_message(char* text, uint16_t size) {
    uint8_t message[41];
    const uint16_t length = read_message_bytes(message, sizeof message);
    text[0] = 0;
    if (bus_failed(bus_status())) {
        drop_rest_of_message(length);
        return false;
    }
    // The message's last byte is its CR: any other byte marked as the last
    // means it was cut short (a talker too slow for the end-or-identify
    // window), and says nothing about the sector.
    if (bus_status() == BUS_EOI && (length == 0 || message[length - 1] != '\r')) {
        bus_set_status(BUS_ENDED_EARLY);
        return false;
    }
    uint16_t shown = 0;
    for (uint16_t i = 0; i < length && shown + 1 < size; i++)
        if (message[i] >= 0x20 && message[i] < 0x7A) text[shown++] = char(message[i]);
    text[shown] = 0;
    return true;
}

int16_t message_code(const char* text) {
    const bool digits = text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
    return digits ? int16_t((text[0] - '0') * 10 + (text[1] - '0')) : int16_t(-1);
}

// After "U1" the drive's message says whether the sector came into the
// buffer: codes below 20 are no error. Anything else, a message that is no
// message included, is shown and ends the read; so does a message cut short.
// It is read on the command channel already open: a CLOSE of channel 15
// would close the buffer too.
static bool sector_in_buffer() {
    char text[41];
    if (!read_sector_message(text, sizeof text)) return false;
    const int16_t code = message_code(text);
    if (code >= 0 && code < 20) return true;
    console_printf("drive: %s\n", text);
    bus_set_status(STATUS_SECTOR_UNREADABLE);
    return false;
}

// A sector's transfer failed (a time-out, a glitch, the drive switched off):
// what the drive says, once it answers, goes with the error line, whose
// status stays that of the failure.
static void show_message_after_failure() {
    const status_guard keep;
    char text[41];
    if (read_sector_message(text, sizeof text) && text[0]) console_printf("drive: %s\n", text);
}

void read_sector_bytes(uint8_t file_number, uint8_t* data) {
    uint8_t device, data_byte;
    file_lookup(file_number, &device, &data_byte);
    bus_talk(device);
    bus_talk_secondary(data_byte);
    for (uint16_t i = 0; i < 256; i++) {
        const uint8_t byte = bus_receive_byte();
        if (bus_failed(bus_status())) break;  // nothing arrived: the byte stays as it was
        data[i] = byte;
    }
    end_talk();
}

void read_buffer(uint8_t file_number, block_node* node) {
    read_sector_bytes(file_number, node->data);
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

bool prepare_sector_reads(uint8_t device) {
    send_drive_command(device, "I");
    if (bus_failed(bus_status())) return false;
    uint8_t secondary = COMMAND_FILE;
    file_open(COMMAND_FILE, device, &secondary, "");
    if (bus_failed(bus_status())) {
        close_files(COMMAND_FILE, 0);
        return false;
    }
    secondary = BUFFER_FILE;
    file_open(BUFFER_FILE, device, &secondary, "#");
    if (bus_failed(bus_status())) {
        close_files(BUFFER_FILE, COMMAND_FILE);
        return false;
    }
    return true;
}

void finish_sector_reads() {
    close_files(BUFFER_FILE, COMMAND_FILE);
}

void send_block_read(int16_t track, int16_t sector) {
    char command[16];
    const uint16_t length = block_read_command(track, sector, command);
    file_write(COMMAND_FILE, (const uint8_t*)command, length);
}

block_node* read_disk(uint8_t device) {
    int16_t track = 1;
    int16_t sector = -1;
    if (!prepare_sector_reads(device)) return 0;

    block_node* first = new_block_node();
    block_node* current = first;
    const int progress_row = console_cursor_row();
    while (current && next_sector(&track, &sector)) {
        console_move_cursor(1, progress_row);
        console_printf("T = %X  S = %X   \n", track, sector);
        send_block_read(track, sector);
        if (!bus_failed(bus_status())) read_buffer(BUFFER_FILE, current);
        // The sector was not read, or its read broke off: its node keeps
        // length 0, so the image holds only whole sectors as the disk has them.
        if (bus_failed(bus_status())) {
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
        if (bus_failed(bus_status())) break;
    }
    finish_sector_reads();
    if (!current) report_out_of_memory();
    return first;
}
