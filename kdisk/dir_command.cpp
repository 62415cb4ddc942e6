// kdisk dir: the directory as the drive lists it.
#include "busdriver/bus.h"
#include "frontend/directory.h"
#include "kdisk/commands.h"
#include "kdisk/drive_report.h"
#include "kdisk/exit_status.h"
#include "kdisk/listing_output.h"
#include "platform/platform.h"

int run_dir(const kdisk_options& options, const char* const*, int) {
    dir_header[0] = 0;
    dir_count = 0;
    dir_cut = false;
    read_directory(options.device);
    const bus_code status = bus_status();
    // What arrived is shown also when the listing broke off: every byte of
    // it came from the drive; the failure is reported below it.
    const bool whole = !bus_failed(status);
    if (options.machine)
        print_listing_for_programs(whole);
    else
        print_listing(whole);
    if (bus_failed(status)) {
        const bool anything_came = dir_header[0] != 0 || dir_count > 0;
        return conclude_failure("dir", options.device, status, anything_came);
    }
    // A directory sector the drive could not read ends the listing early
    // with nothing on the bus to say so: its message does.
    drive_message message;
    if (!read_drive_message(options.device, &message))
        return conclude_failure("dir", options.device, bus_status(), true);
    if (message.code >= 20 && message.code != 73) {
        console_error_printf("kdisk: dir: the drive says %s\n", message.text);
        return exit_status_for_code(message.code);
    }
    if (dir_cut) {
        console_error_printf(
            "kdisk: dir: the listing holds at least %i files (a directory longer than a "
            "disk's, or one that loops): only they are shown\n",
            int(dir_count));
        return KDISK_STOPPED;
    }
    return KDISK_DONE;
}
