// The three bus lines through the parallel port's control register, and the
// bounded waits on them.
#include "busdriver/lines.h"

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "busdriver/timing.h"
#include "platform/platform.h"

// Every line change writes the whole shadow, also when it did not change.
static void set_line(uint16_t mask, uint8_t level) {
    if (port_state != PORT_READY) return;
    if (level == 0) {
        control_shadow = uint8_t(control_shadow | mask);
    } else {
        control_shadow = uint8_t(control_shadow & ~mask);
    }
    port_out(control_port, control_shadow);
}

void bus_data(uint8_t level) {
    set_line(data_mask, level);
}
void bus_clock(uint8_t level) {
    set_line(clk_mask, level);
}
void bus_atn(uint8_t level) {
    set_line(atn_mask, level);
}

void bus_release() {
    if (port_state != PORT_READY) return;
    bus_atn(1);
    delay_short(50);
    bus_clock(1);
    bus_data(0);
}

bool line_low(uint16_t mask) {
    return (port_in(control_port) & mask) != 0;
}

static bool condition(uint16_t mask, bool want_low) {
    return line_low(mask) == want_low;
}

// The pass counter is 32 bits, as wide as the time-out count, compared
// unsigned. (A 16-bit counter would stop every wait after 32,768 passes: on a
// PC whose count is above that, a paced wait would end long before its
// calibrated ~3.5 s, too soon for a drive's first job after it stood idle.)
static bool below_timeout(uint32_t passes) {
    return passes < timeout_count;
}

bool window_wait_timer(uint8_t count, uint8_t threshold, uint16_t mask, bool want_low) {
    channel2_run run;
    start_channel2(&run, CH2_ONESHOT_HIGH_BYTE, count);
    bios_tick_bound bound;
    start_bios_bound(&bound, BIOS_BOUND_SHORT);
    uint8_t read_back;
    do {
        read_back = channel2_read_back(&run);
        if (condition(mask, want_low)) break;
        if (bios_bound_reached(&bound)) return false;
    } while (read_back < threshold);
    return read_back < threshold;
}

bool window_wait_line(uint8_t count, uint8_t threshold, uint16_t mask, bool want_low) {
    channel2_run run;
    start_channel2(&run, CH2_ONESHOT_HIGH_BYTE, count);
    bios_tick_bound bound;
    start_bios_bound(&bound, BIOS_BOUND_SHORT);
    for (;;) {
        if (condition(mask, want_low)) return true;
        if (channel2_read_back(&run) >= threshold) return false;
        if (bios_bound_reached(&bound)) return false;
    }
}

uint8_t drive_may_be_busy;

// Whether a stop request may end a wait that has made its first paced pass.
static bool stop_ends_waits() {
    return waits_stoppable && platform_stop_requested();
}

bool paced_wait(bool start_form, uint16_t mask, bool want_low, bool for_job) {
    const uint8_t count = 0x96;
    const bool job = for_job && drive_may_be_busy;
    const uint32_t limit = job ? timeout_count * PACED_JOB_ROUNDS : timeout_count;
    bios_tick_bound bound;
    start_bios_bound(&bound, job ? BIOS_BOUND_JOB : BIOS_BOUND_PACED);
    // The continue form: the one-shot runs on as the wait before left it,
    // nothing to load.
    channel2_run run = {count, 0, 0, 1};
    if (start_form) {
        start_channel2(&run, CH2_ONESHOT_HIGH_BYTE, count);
    } else {
        port_out(PIT_CHANNEL2, count);
    }
    uint32_t passes = 0;
    for (;;) {
        if (channel2_read_back(&run) > 0xF1) {
            passes++;
            port_out(PIT_CHANNEL2, count);
        }
        if (condition(mask, want_low) || passes >= limit) break;
        if (passes && stop_ends_waits()) return false;
        if (bios_bound_reached(&bound)) {
            passes = limit;
            break;
        }
    }
    // A condition met on the pass that reached the bound is still a time-out.
    const bool answered = passes < limit;
    if (!answered && job) drive_may_be_busy = 0;  // until a byte goes through again
    return answered;
}

bool paced_wait_rounds(uint8_t rounds, uint16_t mask, bool want_low) {
    for (uint8_t round = 0; round < rounds; round++) {
        if (paced_wait(round == 0, mask, want_low)) return true;
        if (stop_ends_waits()) return false;
    }
    return false;
}

bool counted_wait_watching(uint16_t mask, bool want_low, uint16_t watch, bool watch_low,
                           bool* changed) {
    uint32_t passes = 0;
    for (;;) {
        passes++;
        const uint8_t lines = port_in(control_port);
        if (((lines & mask) != 0) == want_low) break;
        if (((lines & watch) != 0) != watch_low) *changed = true;
        if (!below_timeout(passes)) break;
    }
    return below_timeout(passes);
}

bool counted_wait(uint16_t mask, bool want_low) {
    bool unused = false;  // no line watched: never set
    return counted_wait_watching(mask, want_low, 0, false, &unused);
}
