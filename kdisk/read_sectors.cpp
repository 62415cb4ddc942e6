#include "kdisk/read_sectors.h"

#include <string.h>

#include "frontend/disk_read.h"
#include "kdisk/read_image.h"
#include "kdisk/read_progress.h"

static bool wanted[21];

// Only once nothing on the track has read and at least NO_SYNC_SECTORS
// have failed, every one of them with 21.
static bool track_without_sync(int16_t track) {
    const int16_t first = image_index(track, 0);
    int16_t failed = 0;
    for (int16_t s = 0; s < sectors_on_track(track); s++) {
        const int16_t i = int16_t(first + s);
        if (rescue_image->outcome[i] == SECTOR_GOOD) return false;
        if (rescue_image->outcome[i] == SECTOR_BAD) {
            if (rescue_image->code[i] != 21 || rescue_image->has_data[i]) return false;
            failed++;
        }
    }
    return failed >= NO_SYNC_SECTORS;
}

static void skip_rest_of_track(int16_t track) {
    const int16_t first = image_index(track, 0);
    for (int16_t s = 0; s < sectors_on_track(track); s++) {
        if (rescue_image->outcome[first + s] != SECTOR_UNREAD) continue;
        rescue_image->outcome[first + s] = SECTOR_SKIPPED;
        wanted[s] = false;
    }
}

// A read of a skipped track's sector worked: the others are wanted again.
static void unskip_track(int16_t track) {
    const int16_t first = image_index(track, 0);
    for (int16_t s = 0; s < sectors_on_track(track); s++) {
        if (rescue_image->outcome[first + s] != SECTOR_SKIPPED) continue;
        rescue_image->outcome[first + s] = SECTOR_UNREAD;
        wanted[s] = true;
    }
}

// What a result adds: a read replaces everything; a failure with the
// drive's bytes (23) replaces a failure without; a failure without bytes
// keeps bytes from an earlier try.
static void record(const fetched_sector& got) {
    const int16_t i = image_index(got.track, got.sector);
    rescue_image->tries[i]++;
    uint8_t* bytes = image_sector(got.track, got.sector);
    if (got.code == 0) {
        memcpy(bytes, got.data, 256);
        rescue_image->outcome[i] = SECTOR_GOOD;
        rescue_image->code[i] = 0;
        rescue_image->has_data[i] = true;
        return;
    }
    const bool had_data = rescue_image->outcome[i] == SECTOR_BAD && rescue_image->has_data[i];
    if (had_data && !got.has_data) return;
    rescue_image->outcome[i] = SECTOR_BAD;
    rescue_image->code[i] = uint8_t(got.code);
    rescue_image->has_data[i] = got.has_data;
    if (got.has_data) memcpy(bytes, got.data, 256);
    image_keep_message(i, got.message);
}

static read_end end_for(fetch_result result) {
    switch (result) {
        case FETCH_STOPPED:
            return READ_STOPPED;
        case FETCH_DRIVE_FAILED:
            return READ_DRIVE_FAILED;
        default:
            return READ_BUS_FAILED;
    }
}

// One track's wanted sectors through the source. `first_pass`: the track
// without sync is watched for.
static bool any_wanted(int16_t track) {
    for (int16_t s = 0; s < sectors_on_track(track); s++)
        if (wanted[s]) return true;
    return false;
}

static read_end read_track(int16_t track, bool first_pass, fetched_sector* last) {
    // Sectors wanted again (a track that has sync after all) may lie behind
    // the source's place: it is asked again until none is left.
    while (any_wanted(track)) {
        source_want(track, wanted);
        for (;;) {
            const fetch_result result = source_next(last);
            if (result == FETCH_TRACK_DONE) break;
            if (result != FETCH_SECTOR) return end_for(result);
            // A sector the source read though no longer wanted is taken all
            // the same: what the drive gave is better than nothing.
            record(*last);
            wanted[last->sector] = false;
            if (last->code == 0) unskip_track(track);
            if (first_pass && track_without_sync(track)) skip_rest_of_track(track);
            progress_sector(*last);
        }
    }
    return READ_COMPLETE;
}

static bool want_in_pass(int16_t track, bool first_pass) {
    bool any = false;
    const int16_t first = image_index(track, 0);
    for (int16_t s = 0; s < sectors_on_track(track); s++) {
        const uint8_t outcome = rescue_image->outcome[first + s];
        wanted[s] = first_pass ? outcome == SECTOR_UNREAD : outcome == SECTOR_BAD;
        any = any || wanted[s];
    }
    for (int16_t s = sectors_on_track(track); s < 21; s++) wanted[s] = false;
    return any;
}

read_end read_all_sectors(const kdisk_options& options, fetched_sector* last) {
    for (int16_t pass = 0; pass <= options.retries; pass++) {
        const bool first_pass = pass == 0;
        if (!first_pass) progress_pass(pass, image_count(SECTOR_BAD));
        for (int16_t track = 1; track <= rescue_image->tracks; track++) {
            if (!want_in_pass(track, first_pass)) continue;
            const read_end end = read_track(track, first_pass, last);
            if (end != READ_COMPLETE) return end;
        }
        if (image_count(SECTOR_BAD) == 0) break;
    }
    return READ_COMPLETE;
}
