// The fast source: kdisk's drive code (kdisk/fast/) reads each track's
// wanted sectors in one list (raw off the surface, through a job where a
// sector does not come clean); the sectors are then handed back one at a
// time, as the standard source hands them. A retry pass reads its sectors
// the same way: each try is one job, as each "U1" of the standard read is,
// and the drive code stays in place.
#include <stdlib.h>

#include "busdriver/bus.h"
#include "frontend/disk_read.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/identify.h"
#include "kdisk/standard_source.h"
#include "platform/platform.h"

static const int16_t MOST_SECTORS = 21;

static int16_t want_track;
static const bool* want_sectors;
static fr_sector list[MOST_SECTORS];
static uint8_t codes[MOST_SECTORS];
static uint8_t* track_data;  // MOST_SECTORS x 256 bytes, from the heap
static uint16_t listed;      // sectors in `list`; 0 until the track is read
static uint16_t handed;      // of them handed back
static bool running;         // the drive code runs and waits for a request
static fetch_result ending;  // after the list: FETCH_TRACK_DONE, or how its read ended
static fs_stats stats;

void say_standard(const char* command, const char* why) {
    console_printf("%s: %s: using the standard protocol\n", command, why);
}

// The drive that answers, asked again once the drive code of a PC that died
// has given up (until then it answers no bus command).
static bool identify_after_a_dead_pc(uint8_t device, drive_identity* identity) {
    if (identify_drive(device, identity) || !bus_failed(bus_status())) return true;
    if (platform_stop_requested() || !fs_wait_drive_code_gone()) return false;
    bus_set_status(BUS_OK);
    return identify_drive(device, identity);
}

fast_open_result fast_drive_fits(uint8_t device, const char* command) {
    drive_identity identity;
    if (!identify_after_a_dead_pc(device, &identity)) return FAST_FAILED;
    // A stop is looked for between the steps: each is one short exchange.
    if (platform_stop_requested()) return FAST_FAILED;
    if (!identity.dos_text[0]) {
        // Its ROM's bytes did not come whole, the bus working.
        say_standard(command, "the drive did not tell its DOS version");
        return FAST_UNAVAILABLE;
    }
    if (!identity.is_1541_dos_2_6) {
        console_printf("%s: no 1541 with DOS 2.6 (\"%s\"): using the standard protocol\n",
                       command, identity.dos_text);
        return FAST_UNAVAILABLE;
    }
    return FAST_OPENED;
}

fast_open_result fast_begin_failed(int16_t begun, const char* command) {
    // A bus that failed on the way fails as it would fail the standard
    // way; only a drive that did not take the code goes the standard way.
    if (begun == FS_STOPPED || platform_stop_requested()) return FAST_FAILED;
    if (begun == FS_UPLOAD_FAILED && bus_failed(bus_status())) return FAST_FAILED;
    say_standard(command, begun == FS_UPLOAD_FAILED ? "the drive code read back wrong"
                                                    : "the drive code did not start");
    bus_set_status(BUS_OK);
    return FAST_UNAVAILABLE;
}

fast_open_result fast_open(uint8_t device, char* why, uint16_t why_size) {
    running = false;
    stats.resends = 0;
    stats.restarts = 0;
    listed = 0;
    why[0] = 0;
    const fast_open_result fits = fast_drive_fits(device, "read");
    if (fits != FAST_OPENED) return fits;
    // The drive and its disk checked as the standard read checks them; the
    // "#" buffer is given back at once, as the drive code uses the RAM.
    const bool opened = standard_open(device, why, why_size);
    standard_close();
    if (!opened || platform_stop_requested()) return FAST_FAILED;
    track_data = (uint8_t*)malloc(uint16_t(MOST_SECTORS * 256));
    if (!track_data) {
        say_standard("read", "not enough memory for the fast read");
        return FAST_UNAVAILABLE;
    }
    const int16_t begun = fs_begin(device, &stats);
    if (begun == FS_OK) {
        running = true;
        return FAST_OPENED;
    }
    free(track_data);
    track_data = 0;
    return fast_begin_failed(begun, "read");
}

void fast_want(int16_t track, const bool* wanted) {
    want_track = track;
    want_sectors = wanted;
    listed = 0;
    handed = 0;
}

// The wanted sectors of the track. The fast read takes them in the order
// the turning disk favours, whatever their order here.
static void make_list() {
    const int16_t on_track = sectors_on_track(want_track);
    for (int16_t s = 0; s < on_track; s++) {
        if (!want_sectors[s]) continue;
        list[listed].track = uint8_t(want_track);
        list[listed].sector = uint8_t(s);
        codes[listed] = FR_PENDING;
        listed++;
    }
}

// The drive code is gone for good: a bus failure at the first sector still
// missing, as the bus or (no failure seen by the driver) the drive stopped.
static fetch_result lost(fetched_sector* out) {
    uint16_t i = 0;
    while (i + 1 < listed && codes[i] != FR_PENDING) i++;
    out->track = want_track;
    out->sector = list[i].sector;
    if (!bus_failed(bus_status())) bus_set_status(BUS_READ_TIMEOUT);
    return FETCH_BUS_FAILED;
}

// The list read, and its 27s and 29s once more: the first job after the
// head arrives on a track fails with them when the first header the drive
// sees there is damaged (its checksum, its ID), whichever sector the job
// is for. The DOS's own read tries such a job again; so does this one.
static int16_t read_list() {
    const int16_t r = fs_read(list, listed, track_data, codes, &stats);
    if (r != FS_OK) return r;
    bool again = false;
    for (uint16_t i = 0; i < listed; i++) {
        if (codes[i] != 27 && codes[i] != 29) continue;
        codes[i] = FR_PENDING;
        again = true;
    }
    return again ? fs_read(list, listed, track_data, codes, &stats) : FS_OK;
}

fetch_result fast_next(fetched_sector* out) {
    if (listed == 0) {
        make_list();
        if (listed == 0) return FETCH_TRACK_DONE;
        if (platform_stop_requested()) return FETCH_STOPPED;
        const int16_t r = read_list();
        running = r == FS_OK;
        ending = r == FS_OK ? FETCH_TRACK_DONE : r == FS_STOPPED ? FETCH_STOPPED : FETCH_BUS_FAILED;
    }
    // What arrived is handed back even when the list's read ended early.
    while (handed < listed && codes[handed] == FR_PENDING) handed++;
    if (handed >= listed) return ending == FETCH_BUS_FAILED ? lost(out) : ending;
    const uint16_t i = handed++;
    out->track = want_track;
    out->sector = list[i].sector;
    out->code = codes[i];
    // An error number no job gives (the drive code's own) counts as 24, as
    // the standard source counts a job result it does not know.
    if (out->code != 0 && !is_disk_error(out->code)) out->code = 24;
    // 23 comes with the bytes the drive read; the other errors with none.
    out->has_data = out->code == 0 || out->code == 23;
    if (out->has_data) {
        const uint8_t* from = track_data + uint32_t(i) * 256;
        for (uint16_t b = 0; b < 256; b++) out->data[b] = from[b];
    }
    job_error_message(out);
    return FETCH_SECTOR;
}

void fast_close() {
    const status_guard keep;
    // What the bus cost, when it cost anything: a sign of a cable or a PC
    // that needs a look.
    if (stats.resends || stats.restarts)
        console_printf(
            "read: %u frames failed their check and came again; drive code restarts: %u\n",
            unsigned(stats.resends), unsigned(stats.restarts));
    free(track_data);
    track_data = 0;
    // Stopped or lost (or never started): the drive code ends itself after
    // its silence limit and lets the drive's DOS answer again; the PC waits
    // for none of it.
    if (running) {
        fs_end();
    } else {
        fs_abandon();
    }
    running = false;
}
