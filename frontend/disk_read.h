// Reading the whole 35-track disk, sector by sector, with the drive's
// block-read command "U1" into a buffer on channel 5.
#pragma once

#include <stdint.h>

#include "frontend/block_chain.h"

const int16_t DISK_SECTORS = 683;

// One sector per node (length 256), in track and sector order. Null when
// the drive could not be prepared (initialise, or one of the two opens).
// The status is that of the last sector's transfer after a whole read, or
// the failure that stopped it. A sector the drive reports unreadable stops
// the read with STATUS_SECTOR_UNREADABLE (its buffer still holds the sector
// before): the drive's message is printed and the sector's node keeps
// length 0.
block_node* read_disk(uint8_t device);

// Advances to the next sector of the disk's layout; false once past the last
// (track 35, sector 16), leaving track 36, sector 0.
bool next_sector(int16_t* track, int16_t* sector);

// 256 bytes from an open logical file into the node's data, even past a byte
// with EOI. After a failure the rest of the data is left as it was. Does not
// set the length; the status is that of the last byte.
void read_buffer(uint8_t file_number, block_node* node);

// The block-read command "U1 5 0 " + track + " " + sector into `text` (at
// least 13 bytes, zero-terminated); returns its length without the zero.
uint16_t block_read_command(int16_t track, int16_t sector, char* text);

// Decimal digits of a value 0 to 32767, then a zero byte (at most 6 bytes).
void to_decimal(int16_t value, char* text);
