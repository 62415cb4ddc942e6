// Puts kdisk's drive code into the drive's RAM and starts it: "M-W" in
// pieces of at most 35 bytes on the command channel, each piece read back
// with "M-R" and compared before anything runs, then "M-E".
#pragma once

#include <stdint.h>

// What an upload came to.
const int16_t FU_OK = 0;
const int16_t FU_BUS_FAILED = 1;  // a transfer failed: the bus status says how
const int16_t FU_MISMATCH = 2;    // the drive's RAM did not read back as written

// The largest M-W piece the drive takes (a 41-byte command).
const uint8_t FU_PIECE = 35;

// Writes both parts of the drive code (and the raw read's two when
// fr_raw_read is on, or the write part's two in their place when
// fu_write_part is set) and checks them. Nothing runs yet: on
// a failure the drive is still in its DOS.
int16_t fast_upload(uint8_t device);
extern bool fu_write_part;
// The disk ID the read jobs compare against ($12, $13: ID2, ID1 as the
// header stores them), read by fast_upload (after "I0"), for the PC's own
// check of the raw read's headers.
extern uint8_t fu_disk_id[2];
// "M-E" of the start-up part, sent on secondary 15 without OPEN or CLOSE
// (the drive code answers no bus command once it runs). The drive code
// then owns the bus until the PC stops it or its silence limit ends it.
int16_t fast_start(uint8_t device);

// One piece: "M-W" of `count` (1-35) bytes at `address`, then "M-R" of them,
// compared. Exposed for tests.
int16_t fu_write_checked(uint8_t device, uint16_t address, const uint8_t* bytes, uint8_t count);
