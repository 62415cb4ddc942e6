#include "kdisk/commands.h"

#include "kdisk/read_command.h"
#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

int run_read(const kdisk_options& options, const char* const* arguments, int) {
    return kdisk_read(options, arguments[0]);
}

// Writing (write, put, format, scratch, rename, validate) comes in here too.
const kdisk_command command_table[] = {
    {"dir", "", 0, 0, "the directory as the drive lists it", run_dir, 0},
    {"status", "", 0, 0, "the drive's message", run_status, 0},
    {"command", "TEXT", 1, 8, "sends a DOS command (I, UJ, V...), prints the answer", run_command,
     check_command},
    {"identify", "", 0, 0, "which drive answers, and its DOS version", run_identify, 0},
    {"get", "NAME [FILE]", 1, 2, "one file (patterns * ?) to FILE, or named after it", run_get,
     check_get},
    {"read", "IMAGE.d64", 1, 1, "the whole disk to an image, retries, error map", run_read, 0},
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
        console_printf("%-24s%s\n", left, c.help);
    }
}
