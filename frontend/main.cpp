// Start-up and the menu loop.
#include "busdriver/bus.h"
#include "frontend/command_line.h"
#include "frontend/kestrel.h"
#include "frontend/menu_items.h"
#include "platform/platform.h"

static void print_usage() {
    console_printf("KESTREL port [device [cable]]\n");
    console_printf("       port    : 1, 2 or 3           LPT where the cable is connected to\n");
    console_printf("       device  : 8, 9, 10, 11        device number of the connected drive\n");
    console_printf("       cable   : 0=Tamlink, 1=X1541\n");
}

// Usage and quit end with 0; a refused argument with 1, so that the shell
// does not take it for success.
static int refuse(command_line_result result) {
    // Usage and OK never get here, since kestrel_main deals with both first. The default takes
    // every result that is not port or device, so a new kind of refusal needs its own case or it
    // prints the cable text.
    switch (result) {
        case COMMAND_LINE_BAD_PORT:
            console_printf("Port must be 1, 2, 3 or 4 (the LPT number)\n");
            break;
        case COMMAND_LINE_BAD_DEVICE:
            console_printf("Devicenumber must be between 8 and 11\n");
            break;
        default:
            console_printf("Cable must be 0 (=Tamlink) or 1 (=X1541)\n");
            break;
    }
    return 1;
}

static void print_menu(int16_t port, uint16_t control, int16_t device, uint32_t timeout) {
    console_printf("\n");
    // The cast matches %lu, as uint32_t is a plain unsigned int on some platforms.
    console_printf("1541 at LPT%i ($%x), Drive %i, TimeOut %lu\n", port, control, device,
                   (unsigned long)timeout);
    console_printf("(1) directory\n");
    console_printf("(2) read first file of the disk\n");
    console_printf("(3) read whole disk\n");
    console_printf("(4) message\n");
    console_printf("(5) quit\n");
}

// Keys are compared as characters, so '1' is 0x31 and not 1. Any key outside '1' to '4', '5'
// included, runs nothing and leaves the status alone.
static void run_item(uint8_t key, uint8_t device) {
    if (key == '1') show_directory(device);
    if (key == '2') read_first_file(device);
    if (key == '3') read_whole_disk(device);
    if (key == '4') show_drive_message(device);
}

int kestrel_main(int argc, char** argv) {
    command_line args;
    command_line_result result = read_command_line(argc, argv, &args);
    if (result == COMMAND_LINE_USAGE) {
        print_usage();
        return 0;
    }
    if (result != COMMAND_LINE_OK) return refuse(result);
    // Asked before bus_init, so that a refusal ends the program before the driver is set up.
    const platform_notes notes = platform_start_notes();
    if (notes.refusal) {
        console_printf("%s", notes.refusal);
        return 1;
    }

    const uint16_t control = bus_init(args.port, uint8_t(args.cable));
    const uint32_t timeout = bus_timeout();
    console_clear();
    // Printed after the clearing, which would otherwise wipe it.
    if (notes.note) console_printf("%s", notes.note);
    for (;;) {
        print_menu(args.port, control, args.device, timeout);
        uint8_t key = console_read_key();
        console_printf("\n");
        run_item(key, uint8_t(args.device));
        // Nothing in this loop resets the status: after a failed item, a key that runs nothing
        // shows the same error again.
        if (bus_failed(bus_status())) console_printf("\nerror = %i\n\n", bus_status());
        // Quitting gives 0 even when the last item failed.
        if (key == '5') return 0;
    }
}
