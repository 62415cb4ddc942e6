// kdisk write IMAGE.d64: every sector of an image onto the disk, then every
// sector written read back and compared. A D64 with error bytes marks the
// sectors the disk it was read from could not give: those are left as the
// disk has them, and listed. A write that stops part-way lists what was
// written and what was not.
#include <stdlib.h>

#include "busdriver/bus.h"
#include "frontend/disk_read.h"
#include "kdisk/commands.h"
#include "kdisk/exit_status.h"
#include "kdisk/pc_file.h"
#include "kdisk/read_image.h"
#include "kdisk/sector_sink.h"
#include "kdisk/write_guard.h"
#include "platform/platform.h"

namespace {

const uint16_t MOST_SECTORS = 768;  // 40 tracks
const uint32_t IMAGE_35 = 174848, IMAGE_35_ERRORS = 175531;
const uint32_t IMAGE_40 = 196608, IMAGE_40_ERRORS = 197376;

// What became of each sector.
enum sector_state : uint8_t {
    SECTOR_NOT_WRITTEN,
    SECTOR_WRITTEN,
    SECTOR_LEFT,       // an error byte in the image: not written
    SECTOR_DIFFERENT,  // written, but it reads back otherwise (or not at all)
    SECTOR_BEYOND,     // on a track the way of writing does not reach
    SECTOR_UNSURE,     // its write was under way when the bus failed or a stop came
};

// The image's index of the track's sector 0 (of all sectors for the track
// past the last).
uint16_t first_index(int16_t track) {
    return uint16_t(image_index(track, 0));
}

struct image_layout {
    int16_t tracks;
    bool error_bytes;
};

bool layout_of(uint32_t size, image_layout* layout) {
    layout->tracks = size == IMAGE_35 || size == IMAGE_35_ERRORS ? 35 : 40;
    layout->error_bytes = size == IMAGE_35_ERRORS || size == IMAGE_40_ERRORS;
    return size == IMAGE_35 || size == IMAGE_35_ERRORS || size == IMAGE_40 ||
           size == IMAGE_40_ERRORS;
}

// The sectors in `state` as a list a person reads: whole tracks as runs
// ("tracks 1-5"), the rest as track/sector runs ("6/0-3").
void print_sectors(const char* what, const uint8_t* states, int16_t tracks, sector_state state) {
    uint16_t total = 0;
    for (uint16_t i = 0; i < first_index(int16_t(tracks + 1)); i++)
        if (states[i] == state) total++;
    if (!total) return;
    console_error_printf("kdisk: write: %s (%u sector%s):", what, total, total == 1 ? "" : "s");
    const char* separator = " ";
    int16_t whole_from = 0;
    for (int16_t t = 1; t <= tracks + 1; t++) {
        bool whole = t <= tracks;
        for (int16_t s = 0; whole && s < sectors_on_track(t); s++)
            whole = states[first_index(t) + s] == state;
        if (whole) {
            if (!whole_from) whole_from = t;
            continue;
        }
        if (whole_from) {
            if (whole_from == t - 1)
                console_error_printf("%strack %i", separator, whole_from);
            else
                console_error_printf("%stracks %i-%i", separator, whole_from, t - 1);
            whole_from = 0;
            separator = ", ";
        }
        if (t > tracks) break;
        for (int16_t s = 0; s < sectors_on_track(t); s++) {
            if (states[first_index(t) + s] != state) continue;
            int16_t last = s;
            while (last + 1 < sectors_on_track(t) && states[first_index(t) + last + 1] == state)
                last++;
            if (last == s)
                console_error_printf("%s%i/%i", separator, t, s);
            else
                console_error_printf("%s%i/%i-%i", separator, t, s, last);
            s = last;
            separator = ", ";
        }
    }
    console_error_printf("\n");
}

bool image_file_fine(const char* path) {
    if (path_kind_at(path) != PATH_REGULAR_FILE) {
        console_error_printf("kdisk: write: %s is no regular file\n", path);
        return false;
    }
    return true;
}

// Asks on a terminal; elsewhere only --yes goes on.
bool user_agrees(const kdisk_options& options, const char* path, uint16_t sectors) {
    console_error_printf(
        "kdisk: write: everything on the disk in drive %i will be replaced by %s (%u sectors)\n",
        options.device, path, sectors);
    if (options.yes) return true;
    if (!console_output_is_terminal()) {
        console_error_printf("kdisk: write: nothing written (--yes writes without asking)\n");
        return false;
    }
    console_printf("Write the disk? (y/n) ");
    const uint8_t key = console_read_key();
    console_printf("%c\n", key >= 0x20 && key < 0x7F ? key : ' ');
    if (key == 'y' || key == 'Y') return true;
    console_error_printf("kdisk: write: nothing written\n");
    return false;
}

struct write_run {
    const kdisk_options* options;
    const sector_sink* sink;
    const uint8_t* image;
    image_layout layout;
    uint8_t states[MOST_SECTORS];
    drive_message failure;  // the drive's message or the bus's failure that stopped it
    bus_code bus;           // the driver's status then
};

// False when a sector could not be written: the run stops there.
bool write_sectors(write_run* run) {
    const uint8_t* errors = run->image + first_index(int16_t(run->layout.tracks + 1)) * 256u;
    for (int16_t t = 1; t <= run->layout.tracks; t++) {
        if (run->options->progress && console_output_is_terminal())
            console_printf("\rwriting track %i of %i ", t, run->layout.tracks);
        const int16_t on_track = sectors_on_track(t);
        const uint8_t stride = run->sink->stride[(t >= 18) + (t >= 25) + (t >= 31)];
        int16_t s = 0;
        for (int16_t k = 0; k < on_track; k++) {
            // The first sector not yet handled at or after `stride` on.
            if (k) s = int16_t((s + stride) % on_track);
            while (run->states[first_index(t) + s] != SECTOR_NOT_WRITTEN)
                s = int16_t((s + 1) % on_track);
            const uint16_t i = uint16_t(first_index(t) + s);
            if (t > run->sink->last_track) {
                run->states[i] = SECTOR_BEYOND;
                continue;
            }
            // 00 (no code) and 01 mean the sector was read without an error.
            if (run->layout.error_bytes && errors[i] > 1) {
                run->states[i] = SECTOR_LEFT;
                continue;
            }
            // A stop asked for ends the run between two sectors (or inside
            // one, as its transfer ends), said as such.
            const bool stopped_before = platform_stop_requested();
            const bool failed =
                stopped_before ||
                !run->sink->write(run->options->device, t, s, run->image + i * 256u, &run->failure);
            if (failed) {
                run->bus = bus_status();
                // The drive may have taken it before the answer was lost.
                if (!stopped_before && run->failure.code < 0) run->states[i] = SECTOR_UNSURE;
                if (run->options->progress && console_output_is_terminal()) console_printf("\n");
                if (platform_stop_requested())
                    console_error_printf("kdisk: write: %i/%i: stopped, as asked\n", t, s);
                else
                    console_error_printf(
                        "kdisk: write: %i/%i: %s\n", t, s,
                        run->failure.code >= 0 ? run->failure.text : bus_failure_text(run->bus));
                return false;
            }
            run->states[i] = SECTOR_WRITTEN;
        }
    }
    if (run->options->progress && console_output_is_terminal()) console_printf("\n");
    return true;
}

// Every written sector read back: false when the bus failed (the compare
// stops there; what it had not reached stays "written").
bool compare_sectors(write_run* run) {
    uint8_t back[256];
    for (int16_t t = 1; t <= run->layout.tracks; t++) {
        for (int16_t s = 0; s < sectors_on_track(t); s++) {
            const uint16_t i = uint16_t(first_index(t) + s);
            if (run->states[i] != SECTOR_WRITTEN) continue;
            drive_message message;
            if (!run->sink->read(run->options->device, t, s, back, &message)) {
                if (message.code < 0) {
                    run->bus = bus_status();
                    console_error_printf("kdisk: write: reading back %i/%i: %s\n", t, s,
                                         bus_failure_text(run->bus));
                    return false;
                }
                console_error_printf("kdisk: write: reading back %i/%i: %s\n", t, s, message.text);
                run->states[i] = SECTOR_DIFFERENT;
                continue;
            }
            const uint8_t* want = run->image + i * 256u;
            for (int b = 0; b < 256; b++) {
                if (back[b] != want[b]) {
                    run->states[i] = SECTOR_DIFFERENT;
                    break;
                }
            }
        }
    }
    return true;
}

int written_count(const write_run* run) {
    int n = 0;
    for (uint16_t i = 0; i < MOST_SECTORS; i++)
        if (run->states[i] == SECTOR_WRITTEN || run->states[i] == SECTOR_DIFFERENT) n++;
    return n;
}

int write_image(write_run* run, const char* path) {
    const uint8_t device = run->options->device;
    const bool began = run->sink->begin(device);
    // The drive code may not run on this drive: the standard sink then.
    if (run->sink == &fast_sector_sink) run->sink = fast_sink_settled();
    if (!began) {
        const bus_code status = bus_status();
        run->sink->end(device);
        if (platform_stop_requested()) {
            console_error_printf("kdisk: write: stopped, as asked: nothing written\n");
            return KDISK_STOPPED;
        }
        return report_bus_failure("write", device, status, false);
    }
    const bool all_written = write_sectors(run);
    const bool compared = all_written && compare_sectors(run);
    run->sink->end(device);
    // The DOS keeps the BAM it read before: once 18/0 is written anew, a
    // later command that allocates (put) would write the old one back over
    // it. "I0" has it read the BAM as written (the bus working: every
    // sector compared, or the drive's own error stopped the run).
    if (compared || (!all_written && run->failure.code >= 0)) {
        const status_guard keep;
        send_drive_command(device, "I0");
    }
    const int16_t tracks = run->layout.tracks;

    bool unsure = false;
    for (uint16_t i = 0; i < MOST_SECTORS; i++) unsure = unsure || run->states[i] == SECTOR_UNSURE;
    if (!all_written && written_count(run) == 0 && !unsure) {
        console_error_printf("kdisk: write: nothing written\n");
        if (run->failure.code >= 0)
            return exit_status_for_code(run->failure.code) == KDISK_NO_DRIVE ? KDISK_NO_DRIVE
                                                                             : KDISK_STOPPED;
        return run->bus == BUS_NO_DEVICE ? KDISK_NO_DRIVE : KDISK_STOPPED;
    }
    if (!all_written) {
        print_sectors("written", run->states, tracks, SECTOR_WRITTEN);
        print_sectors("not written", run->states, tracks, SECTOR_NOT_WRITTEN);
        print_sectors("perhaps written (under way as the run stopped)", run->states, tracks,
                      SECTOR_UNSURE);
        print_sectors("left as the disk had them (error bytes in the image)", run->states, tracks,
                      SECTOR_LEFT);
        print_sectors("not written (past the tracks the drive's block commands reach)", run->states,
                      tracks, SECTOR_BEYOND);
        return KDISK_STOPPED;
    }
    print_sectors("left as the disk had them (error bytes in the image)", run->states, tracks,
                  SECTOR_LEFT);
    if (!compared) {
        console_error_printf("kdisk: write: every sector written; the compare stopped\n");
        return KDISK_STOPPED;
    }
    print_sectors("written, but reading back otherwise", run->states, tracks, SECTOR_DIFFERENT);
    print_sectors("not written (past the tracks the drive's block commands reach)", run->states,
                  tracks, SECTOR_BEYOND);
    for (uint16_t i = 0; i < MOST_SECTORS; i++)
        if (run->states[i] == SECTOR_DIFFERENT || run->states[i] == SECTOR_BEYOND)
            return KDISK_STOPPED;
    if (!run->options->quiet)
        console_printf("%s: %i sectors written and read back equal\n", path, written_count(run));
    return KDISK_DONE;
}

}  // namespace

int check_write(const kdisk_options&, const char* const* arguments, int) {
    return image_file_fine(arguments[0]) ? KDISK_DONE : KDISK_REFUSED;
}

int run_write(const kdisk_options& options, const char* const* arguments, int) {
    const char* path = arguments[0];
    if (!image_file_fine(path)) return KDISK_REFUSED;
    pc_file file = read_pc_file(path, IMAGE_40_ERRORS);
    write_run* run = static_cast<write_run*>(malloc(sizeof(write_run)));
    image_layout layout;
    int result = KDISK_REFUSED;
    if (file.no_memory || (file.bytes && !run)) {
        console_error_printf("kdisk: write: out of memory for %s\n", path);
    } else if (!file.bytes) {
        console_error_printf("kdisk: write: %s cannot be read%s\n", path,
                             file.too_long ? " (it is longer than a D64)" : "");
    } else if (!layout_of(file.size, &layout)) {
        console_error_printf(
            "kdisk: write: %s is no D64 image (%lu bytes; a D64 has 174848, 175531, 196608 or "
            "197376)\n",
            path, (unsigned long)file.size);
    } else if ((result = ready_to_write("write", options.device)) != KDISK_DONE) {
    } else if (!user_agrees(options, path, first_index(int16_t(layout.tracks + 1)))) {
        result = KDISK_REFUSED;
    } else {
        run->options = &options;
        run->sink = options.standard ? &standard_sector_sink : &fast_sector_sink;
        run->image = file.bytes;
        run->layout = layout;
        for (uint16_t i = 0; i < MOST_SECTORS; i++) run->states[i] = SECTOR_NOT_WRITTEN;
        run->failure.code = -1;
        run->failure.text[0] = 0;
        run->bus = BUS_OK;
        result = write_image(run, path);
    }
    free(run);
    free_pc_file(&file);
    return result;
}
