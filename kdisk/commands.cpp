/*
 * Ties each command's name to its function, argument limits and optional check, and builds the
 * help lines from the same rows. find_command gives a pointer into the static table, so it stays
 * valid for the whole run and must not be freed. The order of the rows is the order of the help.
 */
#include "kdisk/commands.h"

#include "kdisk/read_command.h"
#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

// Reading arguments[0] relies on the caller having held the count to the row's least and most,
// here exactly 1.
int run_read(const kdisk_options& options, const char* const* arguments, int) {
    return kdisk_read(options, arguments[0]);
}

// No `most` may exceed KDISK_MAX_ARGUMENTS (8), the room in kdisk_command_line.
const kdisk_command command_table[] = {
    {"dir", "", 0, 0, "the directory as the drive lists it", run_dir, 0},
    {"status", "", 0, 0, "the drive's message", run_status, 0},
    {"command", "TEXT", 1, 8, "sends a DOS command (I, UJ, V...), prints the answer", run_command,
     check_command},
    {"identify", "", 0, 0, "which drive answers, and its DOS version", run_identify, 0},
    {"get", "NAME [FILE]", 1, 2, "one file (patterns * ?) to FILE, or named after it", run_get,
     check_get},
    {"read", "IMAGE.d64", 1, 1, "the whole disk to an image, retries, error map", run_read, 0},
    {"write", "IMAGE.d64", 1, 1, "an image onto the disk, every sector, read back", run_write,
     check_write},
    {"put", "FILE [NAME]", 1, 2, "a file onto the disk (--type prg|seq|usr)", run_put, check_put},
    {"format", "NAME,ID", 1, 1, "formats the disk (--quick: a new NAME only)", run_format,
     check_format},
    {"scratch", "PATTERN...", 1, 8, "deletes the files the patterns match", run_scratch,
     check_scratch},
    {"rename", "NEW OLD", 2, 2, "gives the file OLD the name NEW", run_rename, check_rename},
    {"validate", "", 0, 0, "the drive's V: rebuilds the BAM, removes unclosed files", run_validate,
     0},
};

}  // namespace

const kdisk_command* find_command(const char* name) {
    const bool fold = platform_conventions() == PLATFORM_DOS;
    for (const kdisk_command& c : command_table)
        if (fold ? text_equal_folded(name, c.name) : text_equal(name, c.name)) return &c;
    return 0;
}

void print_command_help() {
    for (const kdisk_command& c : command_table) {
        char left[40];
        text_buffer b;
        text_start(&b, left, sizeof left);
        text_add(&b, "  ");
        text_add(&b, c.name);
        if (c.arguments[0]) text_add_char(&b, ' ');
        text_add(&b, c.arguments);
        // Help texts start at column 24: "  scratch PATTERN..." is 20 characters and gets 4
        // spaces, while a left part of 24 or more would touch its help.
        console_printf("%-24s%s\n", left, c.help);
    }
}
