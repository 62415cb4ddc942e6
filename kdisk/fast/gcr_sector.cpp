// GCR decoding and the firmware's checks for a raw sector. See gcr_sector.h.
#include "kdisk/fast/gcr_sector.h"

// The nibble each 5-bit code stands for; 0xFF for the 16 codes no nibble
// has (they can only come of damage or a misread).
static const uint8_t NIBBLE[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 0x01, 0xFF, 0x0C, 0x04, 0x05,
    0xFF, 0xFF, 0x02, 0x03, 0xFF, 0x0F, 0x06, 0x07, 0xFF, 0x09, 0x0A, 0x0B, 0xFF, 0x0D, 0x0E, 0xFF,
};

bool gs_decode_group(const uint8_t* gcr, uint8_t* out, uint8_t codes) {
    // 40 bits, code k at bits 39-5k .. 35-5k of the big-endian value.
    uint32_t high =
        uint32_t(gcr[0]) << 24 | uint32_t(gcr[1]) << 16 | uint32_t(gcr[2]) << 8 | gcr[3];
    const uint8_t low = gcr[4];
    bool valid = true;
    for (uint8_t k = 0; k < 8; k++) {
        // The code's 5 bits: shift the 40-bit value down by 35 - 5k.
        const uint8_t shift = uint8_t(35 - 5 * k);
        uint8_t code;
        if (shift >= 8) {
            code = uint8_t((high >> (shift - 8)) & 0x1F);
        } else {
            code = uint8_t(((high << (8 - shift)) | (low >> shift)) & 0x1F);
        }
        uint8_t nibble = NIBBLE[code];
        if (nibble == 0xFF) {
            if (k < codes) valid = false;
            nibble = 0;
        }
        if (k % 2 == 0) {
            out[k / 2] = uint8_t(nibble << 4);
        } else {
            out[k / 2] = uint8_t(out[k / 2] | nibble);
        }
    }
    return valid;
}

// The header block: $08, checksum, sector, track, ID2, ID1, $0F, $0F
// (the pads unchecked, as the firmware compares the header through ID1).
static bool decode_header(const uint8_t* gcr, uint8_t* header) {
    return gs_decode_group(gcr, header, 8) && gs_decode_group(gcr + 5, header + 4, 8);
}

uint8_t gs_header_sector(const uint8_t* header_gcr) {
    uint8_t header[8];
    if (!decode_header(header_gcr, header)) return 0xFF;
    return header[2];
}

gs_verdict gs_decode_sector(const uint8_t* header_gcr, const uint8_t* data_gcr, uint8_t track,
                            uint8_t id1, uint8_t id2, uint8_t* sector, uint8_t* data) {
    uint8_t header[8];
    if (!decode_header(header_gcr, header)) return GS_HEADER_CODE;
    if (header[0] != 0x08) return GS_HEADER_MARK;
    if (uint8_t(header[2] ^ header[3] ^ header[4] ^ header[5]) != header[1]) return GS_HEADER_SUM;
    if (header[3] != track || header[2] >= gs_sectors_on(track)) return GS_WRONG_PLACE;
    if (header[4] != id2 || header[5] != id1) return GS_WRONG_ID;

    // $07, the 256 bytes, their XOR, two pad bytes. The pads are never
    // checked: a write job's splice may cut the block's last GCR byte
    // short, and the firmware reads such a sector as good.
    uint8_t block[260];
    for (uint16_t g = 0; g < 65; g++) {
        const uint8_t codes = g == 64 ? 4 : 8;
        if (!gs_decode_group(data_gcr + 5 * g, block + 4 * g, codes)) return GS_DATA_CODE;
    }
    if (block[0] != 0x07) return GS_DATA_MARK;
    uint8_t sum = 0;
    for (uint16_t i = 1; i <= 256; i++) sum = uint8_t(sum ^ block[i]);
    if (sum != block[257]) return GS_DATA_SUM;

    *sector = header[2];
    for (uint16_t i = 0; i < 256; i++) data[i] = block[1 + i];
    return GS_CLEAN;
}

uint8_t gs_sectors_on(uint8_t track) {
    if (track < 18) return 21;
    if (track < 25) return 19;
    if (track < 31) return 18;
    return 17;
}
