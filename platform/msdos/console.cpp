// The console: text to standard output through DOS (so that it can be
// redirected), the screen and cursor through the BIOS video services, keys
// through DOS's direct console input (function 07h: no echo, no break check).
#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

namespace {

const uint16_t standard_output = 1;
const uint16_t standard_error = 2;

void write_handle(const char* bytes, uint16_t length, uint16_t handle = standard_output) {
    dos_registers r = {};
    r.eax = 0x4000;
    r.ebx = handle;
    r.ecx = length;
    r.edx = near_offset(bytes);
    dos_call(r);
}

uint8_t video_page() {
    dos_registers r = {};
    r.eax = 0x0F00;  // current video mode: AH columns, BH page
    bios_video_call(r);
    return uint8_t(r.ebx >> 8);
}

}  // namespace

namespace {

// DOS text output ends a line with CR LF.
void write_text(const char* text, size_t length, uint16_t handle) {
    char chunk[128];
    uint16_t n = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n') chunk[n++] = '\r';
        chunk[n++] = text[i];
        if (n >= sizeof chunk - 1) {
            write_handle(chunk, n, handle);
            n = 0;
        }
    }
    if (n) write_handle(chunk, n, handle);
}

void print_formatted(uint16_t handle, const char* format, va_list args) {
    static char line[512];
    int length = format_text(line, sizeof line, format, args);
    if (length > int(sizeof line) - 1) length = sizeof line - 1;
    write_text(line, size_t(length), handle);
}

}  // namespace

void console_write(const char* text, size_t length) {
    write_text(text, length, standard_output);
}

void console_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_formatted(standard_output, format, args);
    va_end(args);
}

// COMMAND.COM cannot redirect handle 2: a message stays on the screen when
// the output goes to a file.
void console_error_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_formatted(standard_error, format, args);
    va_end(args);
}

bool console_output_is_terminal() {
    dos_registers r = {};
    r.eax = 0x4400;  // device information of standard output
    r.ebx = standard_output;
    dos_call(r);
    // A device that is the console's output (bits 7 and 1), not a file or NUL.
    return !r.carry && (r.edx & 0x82) == 0x82;
}

void console_clear() {
    dos_registers r = {};
    r.eax = 0x0F00;
    bios_video_call(r);
    const uint8_t columns = uint8_t(r.eax >> 8);
    // Rows - 1 as the EGA and later BIOSes keep it; 24 on older ones.
    uint8_t last_row = uint8_t(read_far_word(0x40, 0x84));
    if (last_row < 24 || last_row > 49) last_row = 24;
    r = {};
    r.eax = 0x0600;  // scroll up, 0 lines: blank the window
    r.ebx = 0x0700;  // grey on black
    r.ecx = 0;
    r.edx = uint32_t(last_row) << 8 | uint8_t(columns - 1);
    bios_video_call(r);
    console_move_cursor(1, 1);
}

void console_move_cursor(int column, int row) {
    if (column < 1) column = 1;
    if (column > 80) column = 80;
    if (row < 1) row = 1;
    if (row > 25) row = 25;
    dos_registers r = {};
    r.eax = 0x0200;
    r.ebx = uint32_t(video_page()) << 8;
    r.edx = uint32_t(row - 1) << 8 | uint32_t(column - 1);
    bios_video_call(r);
}

int console_cursor_row() {
    dos_registers r = {};
    r.eax = 0x0300;
    r.ebx = uint32_t(video_page()) << 8;
    bios_video_call(r);
    return int((r.edx >> 8) & 0xFF) + 1;
}

// Keys redirected from a file end as on the other builds: with the quit key,
// never with a menu that reads the end of the file for ever.
static bool input_ended() {
    dos_registers r = {};
    r.eax = 0x4400;  // device information of standard input
    dos_call(r);
    if (r.carry || (r.edx & 0x80)) return false;  // a device: the keyboard waits
    r = {};
    r.eax = 0x4406;  // input status: 0 at the end of a file
    dos_call(r);
    return !r.carry && uint8_t(r.eax) == 0;
}

uint8_t console_read_key() {
    if (input_ended()) return '5';
    dos_registers r = {};
    r.eax = 0x0700;
    dos_call(r);
    return uint8_t(r.eax);
}
