// Sectors written through kdisk's drive code with its write part uploaded
// and started: each sector's bytes into the drive's job buffer (sent again
// until their sum holds), then a write job, which the drive's firmware
// verifies by itself.
#pragma once

#include <stdint.h>

const int16_t FW_OK = 0;
const int16_t FW_LOST = 1;  // the drive code went away or never answered

// Writes `data` (256 bytes) to T/S; on FW_OK `*result` is the job's result
// code ($01 written and verified, $07 the verify failed, $08 write
// protected, $02-$0B as a read's). A block or an answer whose check fails
// on the way is sent again, the block and its job together (writing the
// same bytes twice does no harm); `resends` counts those. T/S: a track
// 1-40 and a sector it has.
int16_t fw_write_sector(uint8_t track, uint8_t sector, const uint8_t* data, uint8_t* result,
                        uint16_t* resends);

// The drive's error number for a write job's result: 0 written, 25 WRITE
// ERROR ($07), 26 WRITE PROTECT ON ($08), 20-29 for a read's codes, 74 for
// $0F; 24 for a code no job gives.
uint8_t fw_dos_code(uint8_t job_result);
