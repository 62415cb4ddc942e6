// The read as a list of steps: the image name checked, memory for the whole
// image, the drive prepared, every sector read (then the bad ones again),
// the drive given back, the image written, what happened shown.
#include "kdisk/read_command.h"

#include "busdriver/bus.h"
#include "kdisk/image_file.h"
#include "kdisk/read_image.h"
#include "kdisk/read_progress.h"
#include "kdisk/read_sectors.h"
#include "kdisk/sector_source.h"
#include "platform/platform.h"

static const int READ_DONE = 0;
static const int READ_REFUSED = 1;
static const int READ_NO_DRIVE = 2;
static const int READ_UNREADABLE = 3;
static const int READ_STOPPED_PART_WAY = 4;

static const int16_t MAX_RETRIES = 20;

// What a failed transfer's status means, for a person.
static const char* bus_failure_text(bus_code status) {
    switch (status & 0x0F) {
        case BUS_NO_DEVICE:
            return "no drive answers";
        case BUS_WRITE_TIMEOUT:
            return "the drive did not take a byte in time";
        case BUS_READ_TIMEOUT:
            return "the drive stopped sending";
        case BUS_DATA_NOISE:
            return "noise on the DATA line";
        case BUS_ENDED_EARLY:
            return "the drive's message was cut short";
        case BUS_OPEN_REFUSED:
            return "the drive took no command";
        default:
            return "the bus failed";
    }
}

static bool arguments_allowed(const kdisk_options& options, const char* image_name) {
    if (options.tracks != 35 && options.tracks != 40) {
        console_printf("read: --tracks takes 35 or 40\n");
        return false;
    }
    if (options.retries < 0 || options.retries > MAX_RETRIES) {
        console_printf("read: --retries takes 0 to %i\n", MAX_RETRIES);
        return false;
    }
    return image_name_allowed(image_name, options.force);
}

// Why a read ended before its end, in one line; the partial image if asked.
static void report_stop(const kdisk_options& options, read_end end, const fetched_sector& last,
                        bus_code status, const char* image_name) {
    if (end == READ_STOPPED && last.track == 0) {
        console_printf("read: stopped, as asked, before the first sector\n");
    } else if (end == READ_STOPPED) {
        console_printf("read: stopped at track %i sector %i, as asked\n", last.track, last.sector);
    } else if (end == READ_DRIVE_FAILED) {
        console_printf("read: at track %i sector %i the drive answered \"%s\"\n", last.track,
                       last.sector, last.message);
    } else {
        console_printf("read: at track %i sector %i %s (error %i)\n", last.track, last.sector,
                       bus_failure_text(status), status & 0x0F);
    }
    if (options.keep_partial && image_count(SECTOR_UNREAD) < rescue_image->sectors) {
        char used[IMAGE_NAME_LIMIT + 12];
        if (write_partial_image(image_name, used))
            console_printf("read: what was read is kept in %s\n", used);
    } else {
        console_printf("read: %s is not written\n", image_name);
    }
}

int kdisk_read(const kdisk_options& options, const char* image_name) {
    if (!arguments_allowed(options, image_name)) return READ_REFUSED;
    if (!image_start(options.tracks)) {
        console_printf("read: not enough memory for a whole image\n");
        return READ_NO_DRIVE;
    }

    // Ctrl-C cuts a wait short. Once the drive has answered, its longest
    // job (a header it gives up on after 15.1 s) is waited out; before
    // that, a line held low (a broken device) fails as soon as it does for
    // KESTREL.
    bus_stop_waits_when_asked(true);
    char why[81];
    if (!source_open(options.device, !options.standard, why, sizeof why)) {
        const bus_code status = bus_status();
        source_close();
        bus_stop_waits_when_asked(false);
        image_free();
        if (platform_stop_requested()) {
            console_printf("read: stopped, as asked, before the first sector\n");
            return READ_STOPPED_PART_WAY;
        }
        if (why[0]) {
            console_printf("read: the drive cannot read the disk: \"%s\"\n", why);
        } else {
            console_printf("read: %s (error %i)\n", bus_failure_text(status), status & 0x0F);
        }
        return READ_NO_DRIVE;
    }

    bus_wait_for_jobs(true);
    progress_start(options);
    fetched_sector last = {};
    const read_end end = read_all_sectors(options, &last);
    const bus_code status = bus_status();
    source_close();
    bus_wait_for_jobs(false);
    bus_stop_waits_when_asked(false);
    progress_end();
    print_disk_map();
    print_bad_sectors();

    int result = READ_DONE;
    if (end != READ_COMPLETE) {
        report_stop(options, end, last, status, image_name);
        const bool nothing_read = image_count(SECTOR_UNREAD) == rescue_image->sectors;
        result = end == READ_BUS_FAILED && nothing_read ? READ_NO_DRIVE : READ_STOPPED_PART_WAY;
        print_summary("stopped");
    } else {
        const bool error_block = image_wants_error_block(options.error_map);
        if (!write_image_file(image_name, error_block)) {
            result = READ_STOPPED_PART_WAY;
        } else {
            const bool bad = image_count(SECTOR_GOOD) < rescue_image->sectors;
            result = bad ? READ_UNREADABLE : READ_DONE;
            print_summary(bad ? (error_block ? "image with error map" : "image without error map")
                              : "image written");
        }
    }
    image_free();
    return result;
}
