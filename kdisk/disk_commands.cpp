// kdisk format, scratch, rename and validate: each one of the drive's own
// commands, made from names checked first (a byte the drive reads as syntax
// would turn the command into another), after the drive has answered and
// its disk proved writable; the drive's answer decides the exit status.
#include "busdriver/bus.h"
#include "kdisk/channel_message.h"
#include "kdisk/commands.h"
#include "kdisk/exit_status.h"
#include "kdisk/file_names.h"
#include "kdisk/new_names.h"
#include "kdisk/text.h"
#include "kdisk/write_guard.h"
#include "platform/platform.h"

namespace {

bool refused_name(const char* command, const char* name, const char* problem) {
    if (!problem) return false;
    console_error_printf("kdisk: %s: \"%s\" cannot go to the drive: %s\n", command, name, problem);
    return true;
}

// "NAME,ID": the ID after the last comma (a name holds none).
bool split_format_argument(const char* argument, char (&name)[40], char (&id)[8], bool quick) {
    const char* comma = 0;
    for (const char* c = argument; *c; c++)
        if (*c == ',') comma = c;
    text_buffer b;
    text_start(&b, name, sizeof name);
    text_add_part(&b, argument, comma ? uint16_t(comma - argument) : uint16_t(40));
    if (b.cut) text_add(&b, "...");  // too long: refused below
    text_start(&b, id, sizeof id);
    if (comma) text_add(&b, comma + 1);
    if (refused_name("format", name, new_name_problem(name))) return false;
    if (quick && comma) {
        console_error_printf("kdisk: format: --quick keeps the disk's ID: give NAME only\n");
        return false;
    }
    if (!quick && !comma) {
        console_error_printf(
            "kdisk: format: a full format takes NAME,ID (--quick renames a formatted disk)\n");
        return false;
    }
    return quick || !refused_name("format", id, disk_id_problem(id));
}

bool format_text(const kdisk_options& options, const char* argument, char (&text)[64]) {
    char name[40], id[8];
    if (!split_format_argument(argument, name, id, options.quick)) return false;
    text_buffer b;
    text_start(&b, text, sizeof text);
    text_add(&b, "N0:");
    text_add(&b, name);
    if (!options.quick) {
        text_add_char(&b, ',');
        text_add(&b, id);
    }
    return true;
}

// Patterns as the drive takes them, one after another with commas: each
// checked on its own, so none can bring a comma or a colon of its own.
bool scratch_text(const char* const* arguments, int count, char (&text)[64]) {
    text_buffer b;
    text_start(&b, text, sizeof text);
    text_add(&b, "S0:");
    for (int i = 0; i < count; i++) {
        if (refused_name("scratch", arguments[i], drive_name_problem(arguments[i]))) return false;
        if (i) text_add_char(&b, ',');
        text_add(&b, arguments[i]);
    }
    if (b.cut || b.length > 40) {
        console_error_printf(
            "kdisk: scratch: the patterns make a command longer than the "
            "drive's 40 characters: scratch them in two runs\n");
        return false;
    }
    return true;
}

bool rename_text(const char* const* arguments, char (&text)[64]) {
    const char* new_name = arguments[0];
    const char* old_name = arguments[1];
    if (refused_name("rename", new_name, new_name_problem(new_name))) return false;
    if (refused_name("rename", old_name, drive_name_problem(old_name))) return false;
    text_buffer b;
    text_start(&b, text, sizeof text);
    text_add(&b, "R0:");
    text_add(&b, new_name);
    text_add_char(&b, '=');
    text_add(&b, old_name);
    return true;
}

int send_and_report(const kdisk_options& options, const char* command, const char* text) {
    const int ready = ready_to_write(command, options.device);
    if (ready != KDISK_DONE) return ready;
    // The command runs from the UNLISTEN after it; a long one (a format)
    // has the drive busy for a minute and more. Its answer tells what
    // became of it, read before the channel closes.
    send_command_as_data(options.device, text);
    const bus_code sent = bus_status();
    if (bus_failed(sent) && sent != BUS_WRITE_TIMEOUT) {
        close_command_file();
        return report_bus_failure(command, options.device, sent, false);
    }
    const int result = report_drive_answer(command, options.device, options.quiet);
    close_command_file();
    return result;
}

}  // namespace

int check_format(const kdisk_options& options, const char* const* arguments, int) {
    char text[64];
    return format_text(options, arguments[0], text) ? KDISK_DONE : KDISK_REFUSED;
}

int run_format(const kdisk_options& options, const char* const* arguments, int) {
    char text[64];
    if (!format_text(options, arguments[0], text)) return KDISK_REFUSED;
    return send_and_report(options, "format", text);
}

int check_scratch(const kdisk_options&, const char* const* arguments, int count) {
    char text[64];
    return scratch_text(arguments, count, text) ? KDISK_DONE : KDISK_REFUSED;
}

int run_scratch(const kdisk_options& options, const char* const* arguments, int count) {
    char text[64];
    if (!scratch_text(arguments, count, text)) return KDISK_REFUSED;
    return send_and_report(options, "scratch", text);
}

int check_rename(const kdisk_options&, const char* const* arguments, int) {
    char text[64];
    return rename_text(arguments, text) ? KDISK_DONE : KDISK_REFUSED;
}

int run_rename(const kdisk_options& options, const char* const* arguments, int) {
    char text[64];
    if (!rename_text(arguments, text)) return KDISK_REFUSED;
    return send_and_report(options, "rename", text);
}

int run_validate(const kdisk_options& options, const char* const*, int) {
    return send_and_report(options, "validate", "V0");
}
