// kdisk put FILE [NAME]: a file of the PC onto the disk as SAVE puts it
// there: OPEN "0:NAME,T,W", the bytes, CLOSE. Everything is checked before
// the drive is asked for anything. When the bytes cannot all go, the file is
// not closed: a CLOSE would make the part sent look like the whole file.
// The drive's own rule then leaves its entry unclosed, listed with a "*",
// and the user is told so by name.
#include "busdriver/bus.h"
#include "kdisk/channel_message.h"
#include "kdisk/commands.h"
#include "kdisk/exit_status.h"
#include "kdisk/new_names.h"
#include "kdisk/pc_file.h"
#include "kdisk/text.h"
#include "kdisk/write_guard.h"
#include "platform/platform.h"

namespace {

// 664 blocks of 254 bytes: no more fits on an empty disk.
const uint32_t MOST_FILE_BYTES = 664ul * 254;
const uint8_t PUT_FILE = 2;  // and its secondary address
const uint16_t PIECE = 254;  // a block's bytes: the drive's progress shows per block

bool divides_path(char c) {
    return c == '/' || (platform_conventions() == PLATFORM_DOS && (c == '\\' || c == ':'));
}

// The name on the disk made from the PC's: the base name without its
// extension, lower-case letters as the capitals the drive lists.
void name_from_path(const char* path, char (&name)[40], const char** extension) {
    const char* base = path;
    for (const char* c = path; *c; c++)
        if (divides_path(*c)) base = c + 1;
    const char* dot = 0;
    for (const char* c = base; *c; c++)
        if (*c == '.') dot = c;
    *extension = dot ? dot + 1 : "";
    text_buffer b;
    text_start(&b, name, sizeof name);
    for (const char* c = base; *c && c != dot; c++)
        text_add_char(&b, (*c >= 'a' && *c <= 'z') ? char(*c - 'a' + 'A') : *c);
}

char type_for(const kdisk_options& options, const char* extension) {
    if (options.file_type) return options.file_type;
    if (text_equal_folded(extension, "seq")) return 'S';
    if (text_equal_folded(extension, "usr")) return 'U';
    return 'P';
}

const char* type_name(char type) {
    return type == 'S' ? "SEQ" : type == 'U' ? "USR" : "PRG";
}

struct put_plan {
    char name[40];
    char type;
    char open_text[48];
};

bool plan_put(const kdisk_options& options, const char* const* arguments, int count,
              put_plan* plan) {
    const char* path = arguments[0];
    const char* extension = "";
    name_from_path(path, plan->name, &extension);
    if (count > 1) {
        text_buffer b;
        text_start(&b, plan->name, sizeof plan->name);
        text_add(&b, arguments[1]);
    }
    if (const char* problem = new_name_problem(plan->name)) {
        console_error_printf("kdisk: put: \"%s\" cannot be the file's name on the disk: %s%s\n",
                             plan->name, problem, count > 1 ? "" : " (give NAME)");
        return false;
    }
    plan->type = type_for(options, extension);
    text_buffer b;
    text_start(&b, plan->open_text, sizeof plan->open_text);
    text_add(&b, "0:");
    text_add(&b, plan->name);
    text_add_char(&b, ',');
    text_add_char(&b, plan->type);
    text_add(&b, ",W");
    return true;
}

bool readable_file(const char* path) {
    if (path_kind_at(path) == PATH_REGULAR_FILE) return true;
    console_error_printf("kdisk: put: %s is no regular file%s\n", path,
                         path_kind_at(path) == PATH_NOTHING ? " (nothing stands there)" : "");
    return false;
}

// What the disk may hold after a put that broke off once the OPEN was sent.
void say_file_left(const put_plan& plan, bool certain) {
    console_error_printf(
        "kdisk: put: \"%s\" is %s unclosed on the disk (listed as *%s, no whole file): "
        "\"validate\" removes it and frees its blocks\n",
        plan.name, certain ? "left" : "probably left", type_name(plan.type));
}

// The bytes could not all go: the file stays unclosed on the drive, which
// "I" leaves as it is (a CLOSE would end it as a whole file).
int broken_off(const kdisk_options& options, const put_plan& plan, uint32_t sent, uint32_t size) {
    const bus_code status = bus_status();
    drive_message message;
    const bool answered = read_message_on_channel(options.device, &message);
    forget_logical_file(PUT_FILE);
    if (answered) send_drive_command(options.device, "I");
    console_error_printf("kdisk: put: stopped after %lu of %lu bytes: %s\n", (unsigned long)sent,
                         (unsigned long)size,
                         answered && message.code >= 20 ? message.text : bus_failure_text(status));
    say_file_left(plan, answered);
    return KDISK_STOPPED;
}

}  // namespace

int check_put(const kdisk_options& options, const char* const* arguments, int count) {
    put_plan plan;
    if (!plan_put(options, arguments, count, &plan)) return KDISK_REFUSED;
    return readable_file(arguments[0]) ? KDISK_DONE : KDISK_REFUSED;
}

int run_put(const kdisk_options& options, const char* const* arguments, int count) {
    put_plan plan;
    if (!plan_put(options, arguments, count, &plan) || !readable_file(arguments[0]))
        return KDISK_REFUSED;
    pc_file file = read_pc_file(arguments[0], MOST_FILE_BYTES);
    if (!file.bytes) {
        console_error_printf(file.too_long    ? "kdisk: put: %s is longer than a disk holds\n"
                             : file.no_memory ? "kdisk: put: out of memory for %s\n"
                                              : "kdisk: put: %s cannot be read\n",
                             arguments[0]);
        return KDISK_REFUSED;
    }
    int result = ready_to_write("put", options.device);
    if (result != KDISK_DONE) {
        free_pc_file(&file);
        return result;
    }

    uint8_t secondary = PUT_FILE;
    file_open(PUT_FILE, options.device, &secondary, plan.open_text);
    if (bus_failed(bus_status())) {
        free_pc_file(&file);
        return report_bus_failure("put", options.device, bus_status(), false);
    }
    // The drive refuses the open (a name that exists, no space, no channel)
    // in its message, before any byte.
    drive_message message;
    if (!read_message_on_channel(options.device, &message) || message.code >= 20) {
        const bool answered = message.code >= 0;
        const bus_code status = bus_status();
        file_close(PUT_FILE);
        free_pc_file(&file);
        if (!answered) {
            say_file_left(plan, false);
            return report_bus_failure("put", options.device, status, true);
        }
        console_error_printf("kdisk: put: the drive says %s: nothing written\n", message.text);
        return exit_status_for_code(message.code);
    }

    uint32_t sent = 0;
    while (sent < file.size) {
        const uint32_t rest = file.size - sent;
        const uint16_t n = rest < PIECE ? uint16_t(rest) : PIECE;
        file_write(PUT_FILE, file.bytes + sent, n);
        if (bus_failed(bus_status())) break;
        sent += n;
    }
    if (sent < file.size) {
        result = broken_off(options, plan, sent, file.size);
        free_pc_file(&file);
        return result;
    }
    free_pc_file(&file);

    file_close(PUT_FILE);
    if (bus_failed(bus_status())) {
        const bus_code status = bus_status();
        console_error_printf("kdisk: put: all %lu bytes sent, but the CLOSE failed\n",
                             (unsigned long)file.size);
        say_file_left(plan, false);
        return report_bus_failure("put", options.device, status, true);
    }
    if (!read_drive_message(options.device, &message)) {
        console_error_printf(
            "kdisk: put: sent and closed, but the drive's answer could not "
            "be read: \"%s\" may be whole on the disk or not\n",
            plan.name);
        return report_bus_failure("put", options.device, bus_status(), true);
    }
    if (message.code >= 20) {
        console_error_printf("kdisk: put: the drive says %s\n", message.text);
        return KDISK_STOPPED;
    }
    if (!options.quiet) {
        console_printf("%s: %lu bytes as \"%s\" (%s)\n", arguments[0], (unsigned long)file.size,
                       plan.name, type_name(plan.type));
        if (file.size == 0) console_printf("the drive keeps an empty file as one byte, a CR\n");
        if (file.size <= 1)
            console_printf("the drive sends a file of one byte back as four: it, 00, 02, it\n");
    }
    return KDISK_DONE;
}
