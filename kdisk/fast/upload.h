// Puts kdisk's drive code into the drive's RAM and starts it, in two
// stages. First the loader: "M-W" in pieces of at most 35 bytes on the
// command channel, each piece read back with "M-R" and compared before
// anything runs. Then "M-E" starts it, and the other parts go through it
// over the lines as blocks that the drive checks itself
// (kdisk/fast/loader_link.h); it starts them only when all came whole.
#pragma once

#include <stdint.h>

// What an upload came to.
const int16_t FU_OK = 0;
const int16_t FU_BUS_FAILED = 1;   // a transfer failed: the bus status says how
const int16_t FU_MISMATCH = 2;     // the drive's RAM did not read back as written
const int16_t FU_LOAD_FAILED = 3;  // the parts did not come whole through the loader
const int16_t FU_STOPPED = 4;      // a stop was asked for during the load

// The largest M-W piece the drive takes (a 41-byte command).
const uint8_t FU_PIECE = 35;

// Writes the loader and checks it. Nothing runs yet: on a failure the
// drive is still in its DOS (a stop asked for ends it between its
// commands, as FU_BUS_FAILED).
int16_t fast_upload(uint8_t device);
// The loader then takes the write part's two in the raw read's place.
extern bool fu_write_part;
// The disk ID the read jobs compare against ($12, $13: ID2, ID1 as the
// header stores them), read by fast_upload (after "I0"), for the PC's own
// check of the raw read's headers: a seek job copies the ID of the first
// header it meets, a damaged one's too.
extern uint8_t fu_disk_id[2];
// "M-E" of the loader, sent on secondary 15 without OPEN or CLOSE (the
// code answers no bus command once it runs); then the parts through it:
// the resident part, the raw read's two when fr_raw_read is on (the write
// part's two instead when fu_write_part is set), the start-up, which the loader runs last. FU_OK:
// the start-up has shown "ready"; the drive code owns the bus until the PC stops it or its silence
// limit ends it. FU_LOAD_FAILED: nothing of the parts runs (the loader refused a block and went
// back to the DOS, or will after its silence limit). FU_STOPPED: the loader was told to go back to
// the DOS and has. Uses timer channel 2 (ft_begin, ft_end) while it loads.
int16_t fast_start(uint8_t device);

// fast_start's steps, exposed for tests: the "M-E" of the loader, and the
// parts through the loader once it runs.
int16_t fu_execute_loader(uint8_t device);
int16_t fu_load();
// One piece: "M-W" of `count` (1-35) bytes at `address`, then "M-R" of them,
// compared. Exposed for tests.
int16_t fu_write_checked(uint8_t device, uint16_t address, const uint8_t* bytes, uint8_t count);
