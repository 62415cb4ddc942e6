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
// length 0. So does a sector whose transfer failed, with the drive's
// message if it still gives one: the chain holds only whole sectors.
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

// The steps of the read that another whole-disk read (kdisk's) shares.
// Logical files: 15 the command channel, 5 the buffer channel "#".
const uint8_t SECTOR_COMMAND_FILE = 15;
const uint8_t SECTOR_BUFFER_FILE = 5;

// Sectors on a track of the drive's layout: 21, 19, 18, 17 by zone, 17 for
// the extra tracks 36 to 40, 0 for a track outside 1 to 40.
int16_t sectors_on_track(int16_t track);

// "I", then logical file 15 (no OPEN sent) and 5 ("#"). False when the bus
// failed (the status says how); the files are then closed again.
bool prepare_sector_reads(uint8_t device);
// Closes files 5 and 15, keeping the status of what went before.
void finish_sector_reads();
// The block-read command for the sector on the command channel.
void send_block_read(int16_t track, int16_t sector);
// 256 bytes from an open logical file into `data`, even past a byte with
// EOI; after a failure the rest is left as it was. The status is that of
// the last byte.
void read_sector_bytes(uint8_t file_number, uint8_t* data);
// The drive's message on the command channel, up to its CR, then UNTALK:
// its printable characters (0x20 to 0x79) zero-terminated in `text` (at
// least 2 bytes; the rest of a longer message is dropped). False when the
// transfer failed, or the message was cut short (BUS_ENDED_EARLY): it then
// says nothing about the job. A message cut off by a failed transfer is
// read on to its end first, so that no piece of it waits for the next
// reader; the status stays the failure's.
bool read_sector_message(char* text, uint16_t size);
// The number a drive message starts with (two digits), or -1.
int16_t message_code(const char* text);
