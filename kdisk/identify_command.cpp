// kdisk identify: which drive answers, from its ROM's documented bytes.
#include "busdriver/bus.h"
#include "kdisk/commands.h"
#include "kdisk/drive_report.h"
#include "kdisk/exit_status.h"
#include "kdisk/identify.h"
#include "platform/platform.h"

namespace {

void print_bytes(const char* label, const uint8_t* bytes, int count) {
    console_printf("%s", label);
    for (int i = 0; i < count; i++) console_printf(" %02X", bytes[i]);
    console_printf("\n");
}

}  // namespace

int run_identify(const kdisk_options& options, const char* const*, int) {
    drive_identity id;
    if (!identify_drive(options.device, &id)) {
        // A false return can mean a stop or a bus failure. When both happened, the bus failure is
        // the one reported.
        if (platform_stop_requested() && !bus_failed(bus_status())) {
            console_error_printf("kdisk: identify: stopped, as asked\n");
            return KDISK_STOPPED;
        }
        return report_bus_failure("identify", options.device, bus_status(), false);
    }
    // A different drive is still an answer, so both branches end with KDISK_DONE; a script has to
    // read the text to tell them apart.
    if (id.is_1541_dos_2_6)
        console_printf("device %i: 1541, %s\n", options.device, id.dos_text);
    else
        console_printf("device %i: not a 1541 with DOS 2.6 (its ROM's message 73 reads \"%s\")\n",
                       options.device, id.dos_text);
    // With the quiet option only the line above is printed. The raw bytes let a reader see which
    // of the three comparisons failed.
    if (!options.quiet) {
        print_bytes("ROM $C000:", &id.checksum_byte, 1);
        print_bytes("ROM $E5B6:", id.message, 18);
        print_bytes("ROM $FFFA:", id.vectors, 6);
    }
    return KDISK_DONE;
}
