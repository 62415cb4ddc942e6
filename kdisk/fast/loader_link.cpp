// The loader's protocol, edge by edge. See loader_link.h.
#include "kdisk/fast/loader_link.h"

#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "platform/platform.h"

// After each edge the PC waits 106.4 us (127 ticks of channel 2, running
// as ft_begin sets it: a square wave whose low byte counts down by 2 a
// tick) before it changes the lines again. The loader reads an edge's
// bits at most 53 us after it (drivecode/fastread.s, at the loader).
const uint8_t EDGE_WAIT_TICKS = 127;
// The loader seeds its sum with the value it shows as "ready" (READY, $08).
const uint8_t SUM_SEED = 0x08;
const uint32_t GONE_TICKS = 23864;    // 20 ms: CLK left free
const uint32_t READY_LIMIT = 119318;  // 100 ms in all

static uint8_t sum_lo, sum_hi;
static bool stopping;  // a stop was seen: the next check is spoilt

// The ticks are added up read by read: a wait that compared each reading
// with the first one alone would miss its end whenever a reading skipped
// past it into the next wrap, and wait a whole wrap (107 us) longer.
static void wait_ticks(uint8_t ticks) {
    uint8_t last = port_in(PIT_CHANNEL2);
    uint16_t passed = 0;
    while (passed < uint16_t(ticks * 2)) {
        const uint8_t now = port_in(PIT_CHANNEL2);
        passed = uint16_t(passed + uint8_t(last - now));
        last = now;
    }
}

static uint8_t lines_except_ours() {
    return uint8_t(control_shadow & ~(atn_mask | clk_mask | data_mask));
}

int16_t ll_wait_ready() {
    control_shadow = lines_except_ours();
    port_out(control_port, control_shadow);
    uint32_t ticks = 0, free_ticks = 0;
    uint8_t last = port_in(PIT_CHANNEL2);
    while (ticks < READY_LIMIT) {
        const uint8_t lines = port_in(control_port);
        const uint8_t now = port_in(PIT_CHANNEL2);
        const uint8_t passed = uint8_t(uint8_t(last - now) >> 1);
        last = now;
        ticks += passed;
        if (lines & clk_mask) {
            if (!(lines & data_mask)) return LL_OK;
            free_ticks = 0;
        } else {
            free_ticks += passed;
            if (free_ticks >= GONE_TICKS) return LL_GONE;
        }
    }
    return LL_GONE;
}

void ll_begin() {
    sum_lo = SUM_SEED;
    sum_hi = SUM_SEED;
    stopping = false;
}

// Four edges a byte, bits 1-0 first: DATA the lower of a pair, CLK the
// upper (pulled = 1), ATN pulled on the first edge and released on the
// last, all three in one write.
static void send_byte(uint8_t b) {
    for (uint8_t pair = 0; pair < 4; pair++) {
        const uint8_t bits = uint8_t(b >> (2 * pair));
        uint8_t v = lines_except_ours();
        if (bits & 1) v = uint8_t(v | data_mask);
        if (bits & 2) v = uint8_t(v | clk_mask);
        if (pair % 2 == 0) v = uint8_t(v | atn_mask);
        control_shadow = v;
        port_out(control_port, v);
        wait_ticks(EDGE_WAIT_TICKS);
    }
    sum_lo = uint8_t(sum_lo + b);
    sum_hi = uint8_t(sum_hi + sum_lo);
}

void ll_send(const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; i++) {
        if (platform_stop_requested()) stopping = true;
        send_byte(bytes[i]);
    }
}

// The two bytes that bring the sum back to 0, 0: the first makes lo the
// negative of hi, so that hi becomes 0; the second, the old hi, makes lo 0.
void ll_check(bool spoil) {
    const uint8_t first = uint8_t(0 - sum_lo - sum_hi);
    const uint8_t second = sum_hi;
    send_byte(spoil ? uint8_t(first + 1) : first);
    send_byte(second);
}

static int16_t checked() {
    if (platform_stop_requested()) stopping = true;
    ll_check(stopping);
    if (!stopping) return LL_OK;
    control_shadow = lines_except_ours();
    port_out(control_port, control_shadow);
    return LL_STOPPED;
}

static int16_t header(uint16_t address, uint8_t count) {
    const uint8_t head[3] = {uint8_t(address >> 8), uint8_t(address), count};
    ll_send(head, 3);
    return checked();
}

int16_t ll_block(uint16_t address, const uint8_t* bytes, uint8_t count) {
    if (header(address, count) != LL_OK) return LL_STOPPED;
    // The loader stores from the block's last byte down.
    for (uint8_t i = count; i > 0; i--) ll_send(bytes + i - 1, 1);
    return checked();
}

int16_t ll_go(uint16_t address) {
    return header(address, 0);
}
