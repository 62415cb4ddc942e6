// kdisk command TEXT: a DOS command on the command channel, then the
// drive's answer. The text goes as typed: it is the user's own command.
#include "busdriver/bus.h"
#include "kdisk/commands.h"
#include "kdisk/drive_report.h"
#include "kdisk/exit_status.h"
#include "kdisk/text.h"
#include "platform/platform.h"

int run_command(const kdisk_options& options, const char* const* arguments, int count) {
    // Several arguments are one command with a blank between them, so that
    // "command U1 5 0 18 0" needs no quotes.
    char text[128];
    text_buffer b;
    text_start(&b, text, sizeof text);
    for (int i = 0; i < count; i++) {
        if (i) text_add_char(&b, ' ');
        text_add(&b, arguments[i]);
    }
    if (b.cut) {
        console_error_printf("kdisk: command: a DOS command is at most 41 characters\n");
        return KDISK_REFUSED;
    }
    if (b.length == 0) {
        console_error_printf("kdisk: command: no command given\n");
        return KDISK_REFUSED;
    }
    send_drive_command(options.device, text);
    if (bus_failed(bus_status()))
        return report_bus_failure("command", options.device, bus_status(), false);
    drive_message answer;
    if (!read_drive_message(options.device, &answer)) {
        console_error_printf("kdisk: command: sent, but the answer could not be read\n");
        return report_bus_failure("command", options.device, bus_status(), true);
    }
    console_printf("%s\n", answer.text);
    return exit_status_for_code(answer.code);
}
