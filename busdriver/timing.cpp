// Timing base: the one-shot delays on timer channel 2, the watch on channel
// 0's count, and the keyboard switch.
#include "busdriver/timing.h"

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "platform/platform.h"

// A rising edge on channel 2's gate loads the count and starts the one-shot.
// Port 0x61 is written back as read, so the speaker bit and the rest stay.
static void gate_pulse() {
    uint8_t g = port_in(SYSTEM_CONTROL);
    port_out(SYSTEM_CONTROL, uint8_t(g | 1));
    port_out(SYSTEM_CONTROL, g);
}

void start_channel2(channel2_run* run, uint8_t control, uint8_t count) {
    run->count = count;
    run->reads = 0;
    run->first = 0;
    run->loaded = 0;
    port_out(PIT_CONTROL, control);
    port_out(PIT_CHANNEL2, count);
    gate_pulse();
}

const uint8_t BIOS_LOOK_EVERY = 64;

// The count is first read at the first look, 64 passes in: most waits end
// before, and read nothing but their port. (The bound starts that much later.)
void start_bios_bound(bios_tick_bound* bound, uint16_t counts) {
    bound->left = counts;
    bound->passes_to_look = BIOS_LOOK_EVERY;
    bound->started = 0;
}

bool bios_bound_look(bios_tick_bound* bound) {
    bound->passes_to_look = BIOS_LOOK_EVERY;
    const uint16_t now = bios_word(BIOS_TIMER_COUNT);
    if (!bound->started) {
        bound->started = 1;
        bound->last = now;
        return false;
    }
    uint16_t elapsed = uint16_t(now - bound->last);
    bound->last = now;
    if (elapsed >= 0x8000) elapsed = 1;
    if (elapsed >= bound->left) return true;
    bound->left = uint16_t(bound->left - elapsed);
    return false;
}

uint8_t channel2_read_back(channel2_run* run) {
    const uint8_t value = port_in(PIT_CHANNEL2);
    if (run->loaded) return value;
    // A count byte of 0 is a count of 65,536: every byte is one of its values.
    if (run->count == 0 || value <= run->count) {
        run->loaded = 1;
        return value;
    }
    if (run->reads && value != run->first) {
        // The count moved, so this read came after the load; above the count
        // byte, it has run out and wrapped already (a PC so slow that its
        // first read came after the whole count).
        run->loaded = 1;
        return 0xFF;
    }
    if (!run->reads) {
        run->reads = 1;
        run->first = value;
    }
    return 0;
}

// Until the count has run out: a read of 0xFA or above (the count has just
// wrapped from 0 to 0xFFFF), or a read above both the one before it and the
// count byte (it wrapped between the two: until then the count byte only
// runs down from its start, and a read before the load, which may be lower,
// is never above the count byte). The second test is for PCs whose reads are
// further apart than the 6 ticks that delay_short's low byte spends at 0xFA
// and above (about 5 us an access): such a read misses that span, and the
// delay would run on for a whole turn of 256 ticks more, long enough to miss
// the drive's taking of CLK after the turnaround.
static void wait_run_out(channel2_run* run) {
    uint8_t previous = 0xFF;
    bios_tick_bound bound;
    start_bios_bound(&bound, BIOS_BOUND_SHORT);
    while (!bios_bound_reached(&bound)) {
        const uint8_t value = channel2_read_back(run);
        if (!run->loaded) continue;
        if (value >= 0xFA || (value > previous && value > run->count)) return;
        previous = value;
    }
}

void delay_long(uint8_t n) {
    if (port_state == PORT_ABSENT) return;
    channel2_run run;
    start_channel2(&run, CH2_ONESHOT_HIGH_BYTE, n);
    wait_run_out(&run);
}

void delay_short(uint8_t n) {
    if (port_state == PORT_ABSENT) return;
    channel2_run run;
    start_channel2(&run, CH2_ONESHOT_LOW_BYTE, n);
    wait_run_out(&run);
}

// Channel 0 is read as the BIOS set it up (low byte, then high byte), with no
// latch command: the second read of each pair is the running count's high
// byte. A window that never comes (a timer interrupt that fills the period)
// is given up after the BIOS bound; the stretch then runs unguarded, and a
// byte that fails for it shows as such.
void wait_tick_window(uint8_t n) {
    if (port_state == PORT_ABSENT) return;
    bios_tick_bound bound;
    start_bios_bound(&bound, BIOS_BOUND_SHORT);
    uint8_t high;
    do {
        port_in(PIT_CHANNEL0);
        high = port_in(PIT_CHANNEL0);
    } while (high < n && !bios_bound_reached(&bound));
}

void keyboard_enable(uint8_t on) {
    if (port_state == PORT_ABSENT) return;
    port_out(KEYBOARD_COMMAND, on ? KEYBOARD_ENABLE : KEYBOARD_DISABLE);
}
