// kdisk status: the drive's message.
#include "busdriver/bus.h"
#include "kdisk/commands.h"
#include "kdisk/drive_report.h"
#include "kdisk/exit_status.h"
#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

// "NN,TEXT,TT,SS" as four tab-separated fields; a text of another form as
// it came, in the first field.
void print_for_programs(const char* text) {
    char line[80];
    text_buffer b;
    text_start(&b, line, sizeof line);
    int commas = 0;
    for (const char* c = text; *c; c++) {
        if (*c == ',') commas++;
    }
    int seen = 0;
    for (const char* c = text; *c; c++) {
        // The text between the first and the third comma from the end may
        // hold commas of its own; only the first and the last two divide.
        const bool divides = *c == ',' && commas >= 3 && (seen == 0 || seen >= commas - 2);
        if (*c == ',') seen++;
        text_add_char(&b, divides ? '\t' : *c);
    }
    console_printf("%s\n", line);
}

}  // namespace

int run_status(const kdisk_options& options, const char* const*, int) {
    drive_message message;
    if (!read_drive_message(options.device, &message)) {
        const bus_code status = bus_status();
        if (message.text[0]) console_printf("%s\n", message.text);
        return report_bus_failure("status", options.device, status, message.text[0] != 0);
    }
    if (options.machine)
        print_for_programs(message.text);
    else
        console_printf("%s\n", message.text);
    return KDISK_DONE;
}
