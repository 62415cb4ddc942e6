/*
 * Holds one disk image in memory through the global rescue_image: the sectors' bytes by track, and
 * each sector's outcome, code and message by a running index. image_start must succeed before the
 * other functions are used, image_free aside, since they follow the pointer untested. image_index
 * turns a track and sector into the index those tables share.
 */
#include "kdisk/read_image.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/disk_read.h"

read_image* rescue_image;

void image_free() {
    if (!rescue_image) return;
    for (int16_t t = 0; t <= READ_MAX_TRACKS; t++) free(rescue_image->track_data[t]);
    for (int16_t i = 0; i < READ_MAX_SECTORS; i++) free(rescue_image->message[i]);
    free(rescue_image);
    rescue_image = 0;
}

bool image_start(int16_t tracks) {
    image_free();
    rescue_image = (read_image*)malloc(sizeof(read_image));
    if (!rescue_image) return false;
    // Null pointers in both tables let image_free run on a half-built image, as when a track's
    // malloc fails below.
    memset(rescue_image, 0, sizeof(read_image));
    rescue_image->tracks = tracks;
    rescue_image->sectors = 0;
    // A track at a time: on DOS no block may pass 64 KB, and a whole
    // image does.
    for (int16_t t = 1; t <= tracks; t++) {
        const uint16_t bytes = uint16_t(sectors_on_track(t) * 256);
        rescue_image->track_data[t] = (uint8_t*)malloc(bytes);
        if (!rescue_image->track_data[t]) {
            image_free();
            return false;
        }
        memset(rescue_image->track_data[t], 0, bytes);
        rescue_image->sectors = int16_t(rescue_image->sectors + sectors_on_track(t));
    }
    memset(rescue_image->outcome, SECTOR_UNREAD, sizeof rescue_image->outcome);
    memset(rescue_image->code, 0, sizeof rescue_image->code);
    memset(rescue_image->has_data, 0, sizeof rescue_image->has_data);
    memset(rescue_image->tries, 0, sizeof rescue_image->tries);
    return true;
}

// Tracks count from 1 and sectors from 0: track 1 sector 0 gives 0, and with 21 sectors on track
// 1, track 2 sector 0 gives 21.
int16_t image_index(int16_t track, int16_t sector) {
    int16_t index = 0;
    for (int16_t t = 1; t < track; t++) index = int16_t(index + sectors_on_track(t));
    return int16_t(index + sector);
}

uint8_t* image_sector(int16_t track, int16_t sector) {
    return rescue_image->track_data[track] + sector * 256;
}

void image_keep_message(int16_t index, const char* text) {
    // Room for 40 characters and the terminator; a later message for the same sector reuses the
    // block.
    if (!rescue_image->message[index]) rescue_image->message[index] = (char*)malloc(41);
    if (!rescue_image->message[index]) return;  // the table then shows the code alone
    const size_t length = strlen(text) < 40 ? strlen(text) : 40;
    memcpy(rescue_image->message[index], text, length);
    rescue_image->message[index][length] = 0;
}

uint8_t error_byte(int16_t index) {
    switch (rescue_image->outcome[index]) {
        case SECTOR_GOOD:
            return 0x01;
        case SECTOR_SKIPPED:
            return 0x03;
        case SECTOR_BAD:
            if (rescue_image->code[index] == 74) return 0x0F;
            // Code 20 becomes 0x02 and 29 becomes 0x0B; 74 lies outside that run and has its own
            // byte above.
            return uint8_t(rescue_image->code[index] - 18);
        default:
            return 0x00;
    }
}

int16_t image_count(sector_outcome outcome) {
    int16_t n = 0;
    for (int16_t i = 0; i < rescue_image->sectors; i++)
        if (rescue_image->outcome[i] == outcome) n++;
    return n;
}
