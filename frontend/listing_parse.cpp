// The directory listing, a stored program as the drive sends it: link, line
// number and zero-terminated text per line. The header line gives the disk
// name, each further line a file (blocks as the line number, name in double
// quotes, type behind them), the last one the free blocks.
#include "busdriver/bus.h"
#include "frontend/directory.h"

// A drive's lines are at most 32 bytes. One that never sends the 0 ending a
// line would hold the reading for ever: after this many text bytes the line
// ends as if its 0 had come.
static const uint16_t MAX_LINE_BYTES = 255;

// Every field keeps its text within its size, whatever the drive sends.
struct text_field {
    char* text;
    uint16_t length;
    uint16_t capacity;  // characters, without the terminating zero
};

static void start_field(text_field* field, char* text, uint16_t size) {
    field->text = text;
    field->length = 0;
    field->capacity = uint16_t(size - 1);
    text[0] = 0;
}

static void append(text_field* field, uint8_t byte) {
    if (field->length >= field->capacity) return;
    field->text[field->length++] = char(byte);
    field->text[field->length] = 0;
}

// Any status but 0 ends a step: BUS_EOI as much as a failure.
static uint8_t next_byte(bool* stop) {
    const uint8_t byte = bus_receive_byte();
    *stop = bus_status() != BUS_OK;
    return byte;
}

// The link, line number and first text byte of the header line are skipped;
// of the rest, everything above 0x1F is the header. False when the parse
// must end without touching the records.
static bool read_header() {
    bool stop = false;
    for (int i = 0; i < 5; i++) {
        next_byte(&stop);
        if (stop) return false;
    }
    text_field header;
    start_field(&header, dir_header, sizeof dir_header);
    for (uint16_t n = 0;; n++) {
        const uint8_t byte = next_byte(&stop);
        // A byte that failed is no 0: the parse ends with the failure (the
        // next byte would clear the status and the listing go on skewed).
        if (bus_failed(bus_status())) return false;
        if (byte > 0x1F) append(&header, byte);
        if (byte == 0 || n >= MAX_LINE_BYTES) return true;  // a 0 ends it, even with EOI
        if (stop) return false;
    }
}

// A file line's text: the name between the first pair of double quotes, the
// type from the bytes above 0x22 behind the closing one. Once the name is
// closed further quotes mean nothing. Returns false when the status ended
// the line.
static bool read_line_text(dir_entry* entry, bool keep) {
    // Lines beyond the table are read into a record that is thrown away.
    dir_entry dropped;
    dir_entry* target_entry = keep ? entry : &dropped;
    text_field field;
    start_field(&field, target_entry->name, sizeof target_entry->name);
    target_entry->type[0] = 0;
    bool in_quotes = false;
    bool after_name = false;
    bool stop = false;
    for (uint16_t n = 0; n <= MAX_LINE_BYTES; n++) {
        const uint8_t byte = next_byte(&stop);
        if (stop) return false;  // this byte is not used
        if (byte == 0) return true;
        if (after_name) {
            if (byte > 0x22) append(&field, byte);
        } else if (byte == 0x22) {
            if (in_quotes) {
                after_name = true;
                start_field(&field, target_entry->type, sizeof target_entry->type);
            }
            in_quotes = !in_quotes;
        } else if (in_quotes) {
            append(&field, byte);
        }
    }
    return true;
}

// One file line into the record at `index` (or nowhere, beyond the table).
// False when the listing ends here: its end link, or a status. `counted`
// tells whether the line broke off inside its text and so still counts.
static bool read_line(int16_t index, bool* counted) {
    bool stop = false;
    *counted = false;
    const uint8_t link = next_byte(&stop);
    // The end link ends a whole listing, also when its 0 came as the last byte.
    if (link == 0 && bus_status() == BUS_EOI) bus_set_status(BUS_OK);
    if (stop || link == 0) return false;  // only the link's first byte is tested
    next_byte(&stop);
    if (stop) return false;
    const uint8_t low = next_byte(&stop);
    if (stop) return false;
    const uint8_t high = next_byte(&stop);
    if (stop) return false;
    const bool keep = index < DIR_TABLE_SIZE;
    if (keep) dir_table[index].blocks = int16_t(uint16_t(low | (high << 8)));
    *counted = true;
    return read_line_text(&dir_table[keep ? index : 0], keep);
}

void fail_listing_ended_early() {
    if (bus_status() == BUS_EOI) bus_set_status(BUS_ENDED_EARLY);
}

void parse_listing() {
    if (!read_header()) {
        fail_listing_ended_early();
        return;
    }
    dir_count = 0;
    dir_cut = false;
    int16_t lines = 0;
    bool more = true;
    while (more) {
        bool counted = false;
        more = read_line(lines, &counted);
        if (counted) lines++;
        if (lines >= DIR_MAX_LINES) more = false;
    }
    fail_listing_ended_early();
    dir_count = lines < DIR_TABLE_SIZE ? lines : DIR_TABLE_SIZE;
    dir_cut = lines > DIR_TABLE_SIZE || lines >= DIR_MAX_LINES;
    if (dir_count >= 1 && !dir_cut) {
        dir_entry* last = &dir_table[dir_count - 1];
        const char blocks_free[] = "Blocks Free.";
        for (uint16_t i = 0; i < sizeof blocks_free; i++) last->name[i] = blocks_free[i];
        last->type[0] = 0;
    }
}
