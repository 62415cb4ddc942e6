/*
 * Reads three short stretches of the drive's memory and compares them with fixed bytes. The return
 * value tells only whether the reads finished; whether the drive is the expected one stands in the
 * identity's flag. The text is decoded before the comparison and whatever its outcome, so a caller
 * can show what a different drive answered.
 */
#include "kdisk/identify.h"

#include <string.h>

#include "kdisk/drive_memory.h"
#include "platform/platform.h"

namespace {

const uint8_t DOS_2_6_CHECKSUM_BYTE = 0x97;
// Message 73 in the firmware's table: its number, then "CBM DOS V2.6 1541"
// with bit 7 set on the first and the last character.
const uint8_t DOS_2_6_MESSAGE[18] = {0x73, 0xC3, 0x42, 0x4D, 0x20, 0x44, 0x4F, 0x53, 0x20,
                                     0x56, 0x32, 0x2E, 0x36, 0x20, 0x31, 0x35, 0x34, 0xB1};
// Each vector is stored low byte first, as the 6502 reads it: 0x01, 0xFF is $FF01.
const uint8_t DOS_2_6_VECTORS[6] = {0x01, 0xFF, 0xA0, 0xEA, 0x67, 0xFE};

bool same_bytes(const uint8_t* a, const uint8_t* b, uint16_t count) {
    for (uint16_t i = 0; i < count; i++)
        if (a[i] != b[i]) return false;
    return true;
}

void decode_text(const uint8_t* message, char* text) {
    uint16_t n = 0;
    // Starts past the message number: 17 characters and the closing null fill the 18 bytes of
    // dos_text. The mask turns 0xC3 into 'C' and 0xB1 into '1'.
    for (uint16_t i = 1; i < 18; i++) {
        const uint8_t c = uint8_t(message[i] & 0x7F);
        text[n++] = c >= 0x20 && c < 0x7F ? char(c) : '.';
    }
    text[n] = 0;
}

}  // namespace

bool identify_drive(uint8_t device, drive_identity* identity) {
    // Cleared first, so an early return leaves dos_text empty; the fast source tests for that.
    memset(identity, 0, sizeof *identity);
    // A stop asked for ends it between its reads.
    if (!read_drive_memory(device, 0xC000, 1, &identity->checksum_byte)) return false;
    if (platform_stop_requested()) return false;
    if (!read_drive_memory(device, 0xE5B6, 18, identity->message)) return false;
    if (platform_stop_requested()) return false;
    if (!read_drive_memory(device, 0xFFFA, 6, identity->vectors)) return false;
    decode_text(identity->message, identity->dos_text);
    identity->is_1541_dos_2_6 = identity->checksum_byte == DOS_2_6_CHECKSUM_BYTE &&
                                same_bytes(identity->message, DOS_2_6_MESSAGE, 18) &&
                                same_bytes(identity->vectors, DOS_2_6_VECTORS, 6);
    return true;
}
