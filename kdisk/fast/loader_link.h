// The PC's side of the loader's protocol (drivecode/fastread.s, at the
// loader): the upload's second stage. The parts go over the lines as
// blocks, two bits an edge of ATN, each block's header and bytes followed
// by a check that the drive computes itself; the drive stores nothing
// outside its pages 1-6 and starts nothing unless every check was right.
// Every edge is the PC's, so a PC that stalls loses nothing.
#pragma once

#include <stdint.h>

// What a step of the load came to.
const int16_t LL_OK = 0;
const int16_t LL_GONE = 1;     // no "ready" where one was due: the loader (or the
                               // start-up it ran) is not there
const int16_t LL_STOPPED = 2;  // a stop was asked for: the loader was sent a
                               // wrong check and has gone back to the DOS

// The most bytes a block carries: a stop asked for in the middle of one
// waits for the rest of it (about 0.44 ms a byte), so blocks stay short.
const uint8_t LL_BLOCK = 64;

// Waits (lines released, stops not looked at: it is short) for "ready",
// CLK pulled and DATA free: the loader's, up to a few ms after M-E, or the
// start-up's right after the last block. CLK free for 20 ms: LL_GONE.
// Needs timer channel 2 running (ft_begin).
int16_t ll_wait_ready();
// After the loader's "ready": the running sum from its start.
void ll_begin();
// One block: `count` (1-LL_BLOCK) bytes to `address`. A stop asked for
// before or during it: the block is finished with a check the drive
// refuses (it goes back to the DOS at once), the lines are released, and
// LL_STOPPED.
int16_t ll_block(uint16_t address, const uint8_t* bytes, uint8_t count);
// The end of the load: the loader jumps to `address` (then waits for
// ll_wait_ready). LL_STOPPED as for a block.
int16_t ll_go(uint16_t address);

// Exposed for tests: bytes as the loader takes them, the running sum kept;
// and a check, right or spoilt.
void ll_send(const uint8_t* bytes, uint16_t count);
void ll_check(bool spoil);
