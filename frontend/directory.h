// The disk's directory as the drive lists it: the header text and one record
// per listing line, read straight from the bus as the bytes arrive.
#pragma once

#include <stdint.h>

struct dir_entry {
    int16_t blocks;  // size in blocks; free blocks for the last record
    char name[20];   // between the first pair of double quotes
    char type[20];   // the bytes above 0x22 after the closing quote
};

// 144 files and the free-blocks line of a full standard directory.
const int16_t DIR_TABLE_SIZE = 145;
// A real drive goes round a looping directory chain for ever: reading stops
// for good after this many lines, as if the listing had ended there.
const int16_t DIR_MAX_LINES = 1000;

extern dir_entry dir_table[DIR_TABLE_SIZE];
extern char dir_header[50];
extern int16_t dir_count;  // records 0 to dir_count - 1 are valid
// The listing held more lines than the table, or was stopped at the line
// bound: the records are its beginning only.
extern bool dir_cut;

// Opens "$" on channel 0, reads the listing into the state above, closes.
// The outcome is in the driver's status (0 after a complete listing).
void read_directory(uint8_t device);

// The listing after its load address, while the drive talks on channel 0.
void parse_listing();

// A whole listing ends with its end link, whose first byte (a 0) ends the
// parse: a byte marked as the last before it (BUS_EOI) means the listing was
// cut short, and the status becomes that failure, BUS_ENDED_EARLY.
void fail_listing_ended_early();
