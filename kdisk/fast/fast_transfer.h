// kdisk's fast transfer: the PC's side of the drive code's protocol
// (drivecode/fastread.s, drivecode/README.md). The PC clocks with ATN, two
// bits an edge, and waits a fixed time after each edge that the drive code
// is known to answer within; it never relies on anything else.
#pragma once

#include <stdint.h>

// Request operations, as the drive code knows them.
const uint8_t FT_OP_QUEUE = 1;       // queue a read of T/S, answer empty
const uint8_t FT_OP_SEND = 2;        // answer with the next finished sector
const uint8_t FT_OP_QUEUE_SEND = 3;  // both
const uint8_t FT_OP_AGAIN = 4;       // the last frame again
const uint8_t FT_OP_STOP = 5;        // the drive code returns to the DOS
const uint8_t FT_OP_TRACK = 6;       // sectors of the track straight off the disk as
                                     // their headers pass, each once: as many
                                     // frames as its "sector" says (1-255)
const uint8_t FT_OP_WRITE = 7;       // the write part's: a write job for T/S on a block
const uint8_t FT_OP_RECEIVE = 8;     // received whole (ft_send_block)

// Frame kinds.
const uint8_t FT_KIND_EMPTY = 0;
const uint8_t FT_KIND_SECTOR = 1;
const uint8_t FT_KIND_REFUSED = 2;
const uint8_t FT_KIND_RAW = 3;     // raw_head: header GCR; data, raw_tail: data block GCR
const uint8_t FT_KIND_MISSED = 4;  // no header still owed came by in time, or the seek failed
const uint8_t FT_KIND_RECEIVED = 5;  // a block's sum held: track, sector = page, low byte
const uint8_t FT_KIND_WRITTEN = 6;   // a write job ended: track, sector, its result

// What an exchange came to.
const int16_t FT_OK = 0;
const int16_t FT_BAD_SUM = 1;  // the frame's check failed: ask again
const int16_t FT_GONE = 2;     // the drive code is not there (CLK left free)
const int16_t FT_TIMEOUT = 3;  // busy for longer than any job takes
const int16_t FT_STOPPED = 4;  // a stop was asked for while the drive was busy

struct ft_frame {
    uint8_t kind;
    uint8_t track;   // track, sector, result: not in a raw frame (0 there)
    uint8_t sector;
    uint8_t result;  // the job's result code ($01 OK, $02-$0B errors)
    uint8_t data[256];
    uint8_t raw_head[8];   // a raw frame's header GCR through the ID (the last 2 are pad bits)
    uint8_t raw_tail[68];  // its data block's GCR bytes 257-324 (the 325th is pad bits)
};

// What the transfer spent its time on since ft_begin, in timer ticks
// (1,193,182 a second): waiting while the drive showed busy (its jobs,
// seeks included; of it, the waits for a job on another track than the
// last one's, the seek with its first sector), and the exchanges' edges.
struct ft_counters {
    uint32_t busy_ticks;
    uint32_t seek_busy_ticks;
    uint32_t exchanges;
    uint32_t edges;
};
extern ft_counters ft_count;

// Sets timer channel 2 running for the waits; ft_end puts port 0x61 back.
void ft_begin();
void ft_end();
// Waits for the drive code's first "ready" after it was started.
int16_t ft_wait_ready();
// One request and its frame. On FT_BAD_SUM the exchange was whole and the
// next one may ask again; on any other failure the transfer is over.
// FT_OP_TRACK's frames after the first come by ft_next_frame; every one of
// them is a raw frame's length (MISSED ones too), so a frame whose kind a
// glitch changed is still clocked whole.
int16_t ft_exchange(uint8_t op, uint8_t track, uint8_t sector, ft_frame* frame);
int16_t ft_next_frame(ft_frame* frame);
// A block of RAM through the write part: RECEIVE, then the bytes from
// `address` to the end of its page (`bytes` holds them) and their sum (as
// a request's), answered by a frame (RECEIVED, or REFUSED when the sum or
// the address failed). As ft_exchange.
int16_t ft_send_block(uint16_t address, const uint8_t* bytes, ft_frame* frame);
// The same with the sum given (for tests: a block whose sum is wrong).
int16_t ft_send_block_summed(uint16_t address, const uint8_t* bytes, uint16_t sum,
                             ft_frame* frame);
// Sends STOP and waits for the drive code to let go of the lines, which it
// does as it returns to the DOS (after its queued jobs have ended).
int16_t ft_stop();

// The request's and the block's check: lo += b, hi += lo from $5A/$A5
// (low byte first), each addition taking the carry out of the one before,
// from none. The frame's, which the drive makes while it sends: the low byte
// takes each byte and 1, the high byte the low one and the carry out of
// that addition.
uint16_t ft_sum(uint16_t sum, const uint8_t* bytes, uint16_t count);
uint16_t ft_frame_sum(uint16_t sum, const uint8_t* bytes, uint16_t count);
const uint16_t FT_SUM_START = 0xA55A;
