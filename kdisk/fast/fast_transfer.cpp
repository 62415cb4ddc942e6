// The PC's side of the fast transfer, edge by edge. See fast_transfer.h.
#include "kdisk/fast/fast_transfer.h"

#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "platform/platform.h"

// Time the PC lets pass after each edge before it reads the lines (frames)
// or changes them (requests), in timer ticks of 0.838 us; a wait of n
// ticks lasts more than n - 1 of them (its start may fall just before a
// tick). Inside a frame's part the drive code stores its answer at most
// 23 us after an edge when the edges come at least 27 us apart
// (drivecode/fastread.s, at AWAIT): 34 ticks, more than 27.6 us, leave
// 4.6 us to spare. The first edge of each part (head, raw header, data,
// tail, sum) comes while the drive sets the part up: answered within
// 88 us, and 120 ticks last more than 99.7 us. A
// request's edge is answered within 31 us and its bits are read 50 us
// after it at most (70 us for a request's first edge after a frame); the
// drive is back in its wait within 94 us (100 us): 127 ticks, more than
// 105.6 us, the longest wait one reading of the timer's low byte can
// measure.
const uint8_t FRAME_WAIT_TICKS = 34;     // 28.5 us
const uint8_t PART_WAIT_TICKS = 120;     // 100.6 us
const uint8_t REQUEST_WAIT_TICKS = 127;  // 106.4 us
// A block's edges (the write part's receive): each edge is read at most
// 41 us after it when they come 52 us apart, and a part's first edge (the
// sum's) 100 us after the last (drivecode/fastread.s, at rx_bytes).
const uint8_t BLOCK_WAIT_TICKS = 62;  // 52.0 us

// Channel 2 runs as a square wave (mode 3) with the low byte only read: the
// byte counts down by 2 a tick and wraps every 128 ticks. A wait reads it
// after its edge and until the ticks since reach its count; a stall longer
// than a wrap only makes the wait longer.
const uint8_t CH2_SQUARE_LOW_BYTE = 0x96;  // channel 2, low byte only, mode 3, binary

// A frame's wait for the drive to get a sector: the jobs of the drive code
// end within about 2 s (a spin-up, a long seek, a header not found); a
// drive that leaves CLK free this long is not running the code.
const uint32_t BUSY_LIMIT_TICKS = 12000000;  // about 10 s
const uint32_t GONE_TICKS = 23864;           // 20 ms
// After STOP the drive code lets the jobs it queued end first: a head move
// across the disk and a spin-up take under 2.5 s.
const uint32_t STOP_LIMIT_TICKS = 3600000;  // about 3 s

static uint8_t saved_port61;
ft_counters ft_count;
static uint32_t last_busy_ticks;  // the last wait_state's
static uint8_t last_job_track;

static void wait_ticks(uint8_t ticks) {
    const uint8_t start = port_in(PIT_CHANNEL2);
    while (uint8_t(start - port_in(PIT_CHANNEL2)) < uint8_t(ticks * 2)) {
    }
}

void ft_begin() {
    saved_port61 = port_in(SYSTEM_CONTROL);
    port_out(SYSTEM_CONTROL, uint8_t((saved_port61 | 0x01) & ~0x02));  // gate on, speaker off
    port_out(PIT_CONTROL, CH2_SQUARE_LOW_BYTE);
    port_out(PIT_CHANNEL2, 0);  // count 65536
    ft_count.busy_ticks = 0;
    ft_count.seek_busy_ticks = 0;
    last_job_track = 0;
    ft_count.exchanges = 0;
    ft_count.edges = 0;
}

void ft_end() {
    port_out(SYSTEM_CONTROL, saved_port61);
}

uint16_t ft_sum(uint16_t sum, const uint8_t* bytes, uint16_t count) {
    uint8_t lo = uint8_t(sum);
    uint8_t hi = uint8_t(sum >> 8);
    uint8_t carry = 0;  // as the drive's chain of ADCs carries it
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t low = uint16_t(lo + bytes[i] + carry);
        lo = uint8_t(low);
        const uint16_t high = uint16_t(hi + lo + (low >> 8));
        hi = uint8_t(high);
        carry = uint8_t(high >> 8);
    }
    return uint16_t(lo | hi << 8);
}

uint16_t ft_frame_sum(uint16_t sum, const uint8_t* bytes, uint16_t count) {
    uint8_t lo = uint8_t(sum);
    uint8_t hi = uint8_t(sum >> 8);
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t low = uint16_t(lo + bytes[i] + 1);
        lo = uint8_t(low);
        hi = uint8_t(hi + lo + (low >> 8));
    }
    return uint16_t(lo | hi << 8);
}

static uint8_t lines_except_ours() {
    return uint8_t(control_shadow & ~(atn_mask | clk_mask | data_mask));
}

// One request edge: CLK and DATA as the two bits, ATN moved, in one write.
static void send_bits(uint8_t bits, bool atn_pulled, uint8_t wait = REQUEST_WAIT_TICKS) {
    uint8_t v = lines_except_ours();
    if (bits & 1) v = uint8_t(v | data_mask);
    if (bits & 2) v = uint8_t(v | clk_mask);
    if (atn_pulled) v = uint8_t(v | atn_mask);
    control_shadow = v;
    port_out(control_port, v);
    ft_count.edges++;
    wait_ticks(wait);
}

// Bytes as a request's, two bits an edge, bits 1-0 first; each edge waits
// `wait` after it, the last one `last_wait`.
static void send_bytes(const uint8_t* bytes, uint16_t count, uint8_t last_wait, uint8_t wait) {
    for (uint16_t i = 0; i < count; i++) {
        for (uint8_t pair = 0; pair < 4; pair++) {
            send_bits(uint8_t(bytes[i] >> (2 * pair)), pair % 2 == 0,
                      i == count - 1 && pair == 3 ? last_wait : wait);
        }
    }
}

// One frame edge: ATN moved, then the drive's two bits, DATA's at bit 0
// and CLK's at bit 2 (where they land in the byte, shifted).
static uint8_t receive_bits(bool atn_pulled, uint8_t wait) {
    uint8_t v = lines_except_ours();
    if (atn_pulled) v = uint8_t(v | atn_mask);
    control_shadow = v;
    port_out(control_port, v);
    ft_count.edges++;
    wait_ticks(wait);
    const uint8_t lines = port_in(control_port);
    return uint8_t(((lines & data_mask) ? 1 : 0) | ((lines & clk_mask) ? 4 : 0));
}

// A part of a frame: the drive sends each byte's bits as pairs (DATA,
// CLK) b1 b3, b0 b2, b5 b7, b4 b6; the part's first edge waits longer.
static void receive_part(uint8_t* bytes, uint16_t count) {
    uint8_t wait = PART_WAIT_TICKS;
    for (uint16_t i = 0; i < count; i++) {
        uint8_t b = uint8_t(receive_bits(true, wait) << 1);
        wait = FRAME_WAIT_TICKS;
        b = uint8_t(b | receive_bits(false, wait));
        b = uint8_t(b | receive_bits(true, wait) << 5);
        bytes[i] = uint8_t(b | receive_bits(false, wait) << 4);
    }
}

// What wait_state may also end with: the write part waits for a block
// (DATA pulled, CLK free).
const int16_t TAKING = 5;

// Waits, the PC's lines free, for the drive's "ready" (CLK pulled, DATA
// free) while it shows "busy" (both pulled); with `block`, for "taking"
// too. CLK free for 20 ms: gone.
static int16_t wait_state(bool block = false) {
    control_shadow = lines_except_ours();
    port_out(control_port, control_shadow);
    uint32_t ticks = 0, free_ticks = 0;
    uint8_t last = port_in(PIT_CHANNEL2);
    // The timer is read at every fourth look at the lines: four accesses
    // take well under its wrap (128 ticks, 107 us) even at 10 us each.
    for (uint8_t look = 0;; look++) {
        const uint8_t lines = port_in(control_port);
        uint8_t passed = 0;
        if ((look & 3) == 0) {
            const uint8_t now = port_in(PIT_CHANNEL2);
            passed = uint8_t(uint8_t(last - now) >> 1);
            last = now;
        }
        ticks += passed;
        if (lines & clk_mask) {
            if (!(lines & data_mask)) {
                ft_count.busy_ticks += ticks;
                last_busy_ticks = ticks;
                return FT_OK;
            }
            free_ticks = 0;
        } else {
            if (block && (lines & data_mask)) return TAKING;
            free_ticks += passed;
            if (free_ticks >= GONE_TICKS) return FT_GONE;
        }
        if (ticks >= BUSY_LIMIT_TICKS) return FT_TIMEOUT;
        if (platform_stop_requested()) return FT_STOPPED;
    }
}

int16_t ft_wait_ready() {
    return wait_state();
}

// Takes the frame the drive shows ready: the head, then the parts its kind
// has (all of a raw frame's when `raw_length`), the sum.
static int16_t take_frame(ft_frame* frame, bool raw_length) {
    // The head: the kind, then (not in a raw frame, whose header tells the
    // rest) track, sector and result.
    uint8_t head[4] = {0, 0, 0, 0};
    receive_part(head, 1);
    if (head[0] == FT_KIND_RAW || head[0] == FT_KIND_MISSED) raw_length = true;
    if (!raw_length) receive_part(head + 1, 3);
    uint16_t sum = ft_frame_sum(FT_SUM_START, head, raw_length ? 1 : 4);
    frame->kind = head[0];
    frame->track = head[1];
    frame->sector = head[2];
    frame->result = head[3];
    if (raw_length) {
        receive_part(frame->raw_head, sizeof frame->raw_head);
        sum = ft_frame_sum(sum, frame->raw_head, sizeof frame->raw_head);
    }
    if (raw_length || head[0] == FT_KIND_SECTOR) {
        receive_part(frame->data, 256);
        sum = ft_frame_sum(sum, frame->data, 256);
    }
    if (raw_length) {
        receive_part(frame->raw_tail, sizeof frame->raw_tail);
        sum = ft_frame_sum(sum, frame->raw_tail, sizeof frame->raw_tail);
    }
    // The sum, and $FF, whose last edge leaves the drive showing "busy".
    uint8_t sent[3];
    receive_part(sent, 3);
    if (sent[0] != uint8_t(sum) || sent[1] != uint8_t(sum >> 8)) return FT_BAD_SUM;
    if (head[0] > FT_KIND_WRITTEN) return FT_BAD_SUM;  // a head no frame has
    return FT_OK;
}

// Waits for the drive's "ready" and takes its frame.
static int16_t receive_frame(ft_frame* frame, bool raw_length) {
    const int16_t state = wait_state();
    if (state != FT_OK) return state;
    return take_frame(frame, raw_length);
}

static void send_request(uint8_t op, uint8_t track, uint8_t sector) {
    ft_count.exchanges++;
    uint8_t request[5] = {op, track, sector, 0, 0};
    const uint16_t check = ft_sum(FT_SUM_START, request, 3);
    request[3] = uint8_t(check);
    request[4] = uint8_t(check >> 8);
    send_bytes(request, 5, REQUEST_WAIT_TICKS, REQUEST_WAIT_TICKS);
}

int16_t ft_exchange(uint8_t op, uint8_t track, uint8_t sector, ft_frame* frame) {
    send_request(op, track, sector);
    if (op == FT_OP_STOP) return FT_OK;
    const int16_t r = receive_frame(frame, false);
    if ((op == FT_OP_QUEUE || op == FT_OP_QUEUE_SEND || op == FT_OP_TRACK || op == FT_OP_WRITE) &&
        track != last_job_track) {
        if (last_job_track) ft_count.seek_busy_ticks += last_busy_ticks;
        last_job_track = track;
    }
    return r;
}

int16_t ft_next_frame(ft_frame* frame) {
    return receive_frame(frame, true);
}

int16_t ft_send_block(uint16_t address, const uint8_t* bytes, ft_frame* frame) {
    const uint16_t count = uint16_t(256 - (address & 0xFF));
    return ft_send_block_summed(address, bytes, ft_sum(FT_SUM_START, bytes, count), frame);
}

int16_t ft_send_block_summed(uint16_t address, const uint8_t* bytes, uint16_t check,
                             ft_frame* frame) {
    send_request(FT_OP_RECEIVE, uint8_t(address >> 8), uint8_t(address));
    // Taking: the drive waits for the bytes; ready: it refused at once.
    const int16_t state = wait_state(true);
    if (state == FT_OK) return take_frame(frame, false);
    if (state != TAKING) return state;
    const uint16_t count = uint16_t(256 - (address & 0xFF));
    const uint8_t sum[2] = {uint8_t(check), uint8_t(check >> 8)};
    // The sum's first edge comes a part's wait after the bytes' last.
    send_bytes(bytes, count, PART_WAIT_TICKS, BLOCK_WAIT_TICKS);
    send_bytes(sum, 2, BLOCK_WAIT_TICKS, BLOCK_WAIT_TICKS);
    return receive_frame(frame, false);
}

int16_t ft_stop() {
    ft_frame unused;
    ft_exchange(FT_OP_STOP, 0, 0, &unused);
    control_shadow = lines_except_ours();
    port_out(control_port, control_shadow);
    // The drive code holds CLK and DATA until its jobs have ended and it
    // returns to the DOS: free lines mean the DOS answers now.
    uint32_t ticks = 0;
    uint8_t last = port_in(PIT_CHANNEL2);
    while (ticks < STOP_LIMIT_TICKS) {
        const uint8_t lines = port_in(control_port);
        if (!(lines & (clk_mask | data_mask))) return FT_OK;
        const uint8_t now = port_in(PIT_CHANNEL2);
        ticks += uint8_t(uint8_t(last - now) >> 1);
        last = now;
    }
    return FT_GONE;
}
