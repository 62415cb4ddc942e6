// The disk as a read has it so far: every sector's bytes in track and
// sector order, and what became of each. One read at a time: global state,
// on the heap from image_start to image_free (only the read needs it; on
// DOS the rest of the program's segment stays free for the other commands).
#pragma once

#include <stdint.h>

const int16_t READ_MAX_TRACKS = 40;
const int16_t READ_MAX_SECTORS = 768;  // 40 tracks; 35 have 683

enum sector_outcome : uint8_t {
    SECTOR_UNREAD,   // not tried yet, or the read stopped before it
    SECTOR_GOOD,     // read
    SECTOR_BAD,      // the drive could not read it: its code and message say why
    SECTOR_SKIPPED,  // on a track without sync: not tried (counted as 21)
};

struct read_image {
    int16_t tracks;                            // 35 or 40
    int16_t sectors;                           // 683 or 768
    uint8_t* track_data[READ_MAX_TRACKS + 1];  // a track's sectors; [0] unused
    uint8_t outcome[READ_MAX_SECTORS];
    uint8_t code[READ_MAX_SECTORS];   // the drive's error number of a bad sector
    bool has_data[READ_MAX_SECTORS];  // a bad sector's bytes are what the drive read (23)
    uint8_t tries[READ_MAX_SECTORS];  // reads of it so far
    char* message[READ_MAX_SECTORS];  // a bad sector's last message from the drive, or null
};
extern read_image* rescue_image;

// Zeroed sectors, all unread. False when memory ran out (nothing kept).
bool image_start(int16_t tracks);
void image_free();

// Number of the sector counted from track 1 sector 0 (as the image file
// and its error block keep them).
int16_t image_index(int16_t track, int16_t sector);
uint8_t* image_sector(int16_t track, int16_t sector);

// Keeps a bad sector's message (the last one the drive gave for it).
void image_keep_message(int16_t index, const char* text);

// The error block's byte for a sector, as D64 images code it: 01 read;
// 02, 03, 04, 05, 06, 07, 08, 09, 0A, 0B for 20 to 29; 0F for 74; 00 for a
// sector never read (a stopped read's partial image).
uint8_t error_byte(int16_t index);

// Counts of sectors by outcome.
int16_t image_count(sector_outcome outcome);
