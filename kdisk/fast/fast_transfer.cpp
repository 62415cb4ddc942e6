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
    for (uint16_t i = 0; i < count; i++) {
        lo = uint8_t(lo + bytes[i]);
        hi = uint8_t(hi + lo);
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
static void send_bits(uint8_t bits, bool atn_pulled) {
    uint8_t v = lines_except_ours();
    if (bits & 1) v = uint8_t(v | data_mask);
    if (bits & 2) v = uint8_t(v | clk_mask);
    if (atn_pulled) v = uint8_t(v | atn_mask);
    control_shadow = v;
    port_out(control_port, v);
    ft_count.edges++;
    wait_ticks(REQUEST_WAIT_TICKS);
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

// Waits, the PC's lines free, for the drive's "ready" (CLK pulled, DATA
// free) while it shows "busy" (both pulled). CLK free for 20 ms: gone.
static int16_t wait_state() {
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

// Waits for the drive's "ready" and takes its frame: the head, then the
// parts its kind has (all of a raw frame's when `raw_length`), the sum.
static int16_t receive_frame(ft_frame* frame, bool raw_length) {
    const int16_t state = wait_state();
    if (state != FT_OK) return state;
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
    if (head[0] > FT_KIND_MISSED) return FT_BAD_SUM;  // a head no frame has
    return FT_OK;
}

int16_t ft_exchange(uint8_t op, uint8_t track, uint8_t sector, ft_frame* frame) {
    ft_count.exchanges++;
    uint8_t request[5] = {op, track, sector, 0, 0};
    const uint16_t check = ft_sum(FT_SUM_START, request, 3);
    request[3] = uint8_t(check);
    request[4] = uint8_t(check >> 8);
    for (uint8_t i = 0; i < 5; i++) {
        for (uint8_t pair = 0; pair < 4; pair++) {
            send_bits(uint8_t(request[i] >> (2 * pair)), pair % 2 == 0);
        }
    }
    if (op == FT_OP_STOP) return FT_OK;
    const int16_t r = receive_frame(frame, false);
    if ((op == FT_OP_QUEUE || op == FT_OP_QUEUE_SEND || op == FT_OP_TRACK) &&
        track != last_job_track) {
        if (last_job_track) ft_count.seek_busy_ticks += last_busy_ticks;
        last_job_track = track;
    }
    return r;
}

int16_t ft_next_frame(ft_frame* frame) {
    return receive_frame(frame, true);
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
