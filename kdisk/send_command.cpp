// kdisk command TEXT: a DOS command on the command channel, then the
// drive's answer. The text goes as typed: it is the user's own command.
#include "busdriver/bus.h"
#include "kdisk/channel_message.h"
#include "kdisk/commands.h"
#include "kdisk/drive_report.h"
#include "kdisk/exit_status.h"
#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

// U: / UJ and U9 / UI (without + or -) restart the drive; while it runs its
// power-on path (about 1.05 s) it answers nothing.
bool restarts_drive(const char* command) {
    if (command[0] != 'U' || command[1] == 0) return false;
    const int entry = (uint8_t(command[1]) - 1) & 0x0F;  // the drive's user table
    const bool speed_flag = command[2] == '+' || command[2] == '-';
    return entry == 9 || (entry == 8 && !speed_flag);
}

// 1.5 s in steps of 42.9 ms (200 x 256 ticks; a count byte of 250 or more
// would read as run out at once).
void wait_for_restart() {
    for (int i = 0; i < 35; i++) delay_long(200);
}

}  // namespace

// Several arguments are one command with a blank between them, so that
// "command U1 5 0 18 0" needs no quotes.
static bool join_command(const char* const* arguments, int count, char (&text)[128]) {
    text_buffer b;
    text_start(&b, text, sizeof text);
    for (int i = 0; i < count; i++) {
        if (i) text_add_char(&b, ' ');
        text_add(&b, arguments[i]);
    }
    if (b.cut) {
        console_error_printf("kdisk: command: a DOS command is at most 41 characters\n");
        return false;
    }
    if (b.length == 0) {
        console_error_printf("kdisk: command: no command given\n");
        return false;
    }
    return true;
}

int check_command(const kdisk_options&, const char* const* arguments, int count) {
    char text[128];
    return join_command(arguments, count, text) ? KDISK_DONE : KDISK_REFUSED;
}

int run_command(const kdisk_options& options, const char* const* arguments, int count) {
    char text[128];
    if (!join_command(arguments, count, text)) return KDISK_REFUSED;
    send_command_as_data(options.device, text);
    if (bus_failed(bus_status())) {
        const bus_code status = bus_status();
        close_command_file();  // nothing reached the drive: the slot goes quietly
        return report_bus_failure("command", options.device, status, false);
    }
    if (restarts_drive(text)) wait_for_restart();
    drive_message answer;
    const bool answered = read_drive_message(options.device, &answer);
    close_command_file();
    if (!answered) {
        console_error_printf("kdisk: command: sent, but the answer could not be read\n");
        return report_bus_failure("command", options.device, bus_status(), true);
    }
    console_printf("%s\n", answer.text);
    return exit_status_for_code(answer.code);
}
