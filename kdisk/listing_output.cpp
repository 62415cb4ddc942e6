#include "kdisk/listing_output.h"

#include "frontend/directory.h"
#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

// The drive's names are 16 bytes; the quotes and a blank make 19.
const uint16_t NAME_COLUMN_WIDTH = 19;

// The last record is the blocks-free line, or (in a listing that broke
// off) a line that may be cut short: either way no file to show.
bool has_free_line(bool whole) {
    return whole && dir_count >= 1 && !dir_cut;
}

int16_t file_count(bool whole) {
    if (!whole) return dir_count >= 1 ? int16_t(dir_count - 1) : int16_t(0);
    return has_free_line(whole) ? int16_t(dir_count - 1) : dir_count;
}

void print_file_line(const dir_entry& e) {
    char line[64];
    text_buffer b;
    text_start(&b, line, sizeof line);
    text_add_char(&b, '"');
    text_add(&b, e.name);
    text_add_char(&b, '"');
    while (b.length < NAME_COLUMN_WIDTH && !b.cut) text_add_char(&b, ' ');
    text_add(&b, e.type);
    console_printf("%-4i %s\n", e.blocks, line);
}

void add_escaped(text_buffer* b, const char* text, uint16_t length) {
    static const char hex[] = "0123456789ABCDEF";
    for (uint16_t i = 0; i < length; i++) {
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x20 || c == 0x7F || c == '\\') {
            const char escaped[] = {'\\', 'x', hex[c >> 4], hex[c & 15], 0};
            text_add(b, escaped);
        } else {
            text_add_char(b, char(c));
        }
    }
}

uint16_t length_of(const char* text) {
    uint16_t n = 0;
    while (text[n]) n++;
    return n;
}

// The header as the drive sends it: a quote, the disk's 16-byte name, a
// quote, a blank, the ID, one byte (normally a blank) and the DOS type.
void print_header_for_programs() {
    const char* h = dir_header;
    const uint16_t length = length_of(h);
    char line[96];
    text_buffer b;
    text_start(&b, line, sizeof line);
    text_add(&b, "disk\t");
    if (length >= 8 && h[0] == '"' && h[length - 7] == '"') {
        uint16_t name_end = uint16_t(length - 7);
        while (name_end > 1 && h[name_end - 1] == ' ') name_end--;  // the name's padding
        add_escaped(&b, h + 1, uint16_t(name_end - 1));
        text_add_char(&b, '\t');
        add_escaped(&b, h + length - 5, 2);
        text_add_char(&b, '\t');
        add_escaped(&b, h + length - 2, 2);
    } else {
        add_escaped(&b, h, length);  // not laid out as a drive lays it out
        text_add(&b, "\t\t");
    }
    console_printf("%s\n", line);
}

}  // namespace

void print_listing(bool whole) {
    console_printf("0    %s\n", dir_header);
    for (int16_t i = 0; i < file_count(whole); i++) print_file_line(dir_table[i]);
    if (has_free_line(whole)) console_printf("%i BLOCKS FREE.\n", dir_table[dir_count - 1].blocks);
}

void print_listing_for_programs(bool whole) {
    print_header_for_programs();
    for (int16_t i = 0; i < file_count(whole); i++) {
        const dir_entry& e = dir_table[i];
        char line[128];
        text_buffer b;
        text_start(&b, line, sizeof line);
        text_add(&b, "\t");
        add_escaped(&b, e.name, length_of(e.name));
        text_add_char(&b, '\t');
        add_escaped(&b, e.type, length_of(e.type));
        console_printf("file\t%i%s\n", e.blocks, line);
    }
    if (has_free_line(whole)) console_printf("free\t%i\n", dir_table[dir_count - 1].blocks);
}
