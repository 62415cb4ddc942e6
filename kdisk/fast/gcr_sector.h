// A sector read raw from the disk's surface by the drive code and decoded
// on the PC: the header's 10 GCR bytes and the data block's 325, checked
// as the drive's firmware checks them. Only a sector that comes out clean
// is taken; any other is read again through the drive's job queue, so
// that its code and its bytes are the firmware's own.
#pragma once

#include <stdint.h>

const uint8_t GS_HEADER_GCR = 10;
const uint16_t GS_DATA_GCR = 325;

// What a raw sector came to. Anything but GS_CLEAN means "read it through
// the job queue": the raw bytes cannot say which of the firmware's codes
// it would give (the firmware looks for the header again, up to 90 syncs).
enum gs_verdict : uint8_t {
    GS_CLEAN = 0,
    GS_HEADER_CODE,  // a 5-bit group of the header is no nibble's code
    GS_HEADER_MARK,  // the header's first byte is not $08
    GS_HEADER_SUM,   // sector ^ track ^ ID2 ^ ID1 is not its checksum
    GS_WRONG_PLACE,  // the header names another track, or no sector of it
    GS_WRONG_ID,     // the header's ID is not the disk's
    GS_DATA_CODE,    // a 5-bit group of the data block is no nibble's code
    GS_DATA_MARK,    // the data block's first byte is not $07
    GS_DATA_SUM,     // the XOR of the 256 bytes is not the block's checksum
};

// The header's sector number, or 0xFF if its GCR does not decode.
uint8_t gs_header_sector(const uint8_t* header_gcr);

// Decodes and checks a raw sector of `track` on a disk with the ID `id1`
// `id2` (id1 the ID's first character, as the header stores it last);
// on GS_CLEAN, `*sector` is its number and `data` its 256 bytes (written
// only then).
gs_verdict gs_decode_sector(const uint8_t* header_gcr, const uint8_t* data_gcr, uint8_t track,
                            uint8_t id1, uint8_t id2, uint8_t* sector, uint8_t* data);

// Decodes one group: 5 GCR bytes to 4 bytes. `codes` is how many of its
// 8 nibbles must be valid codes (the rest are decoded as they come);
// false if one of them is not.
bool gs_decode_group(const uint8_t* gcr, uint8_t* out, uint8_t codes);

// The sectors of a track as the disk's zones lay them out (17 past
// track 30). Never 0: the caller tells a track no disk has.
uint8_t gs_sectors_on(uint8_t track);
