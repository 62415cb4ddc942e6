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

void start_channel2(uint8_t control, uint8_t count) {
    port_out(PIT_CONTROL, control);
    port_out(PIT_CHANNEL2, count);
    gate_pulse();
}

// The counter runs down through 0 and wraps to 0xFFFF; a read of 0xFA or above
// ends the wait. A read that misses that span waits for the next wrap.
void delay_long(uint8_t n) {
    if (port_state == PORT_ABSENT) return;
    start_channel2(CH2_ONESHOT_HIGH_BYTE, n);
    while (port_in(PIT_CHANNEL2) < 0xFA) {
    }
}

void delay_short(uint8_t n) {
    if (port_state == PORT_ABSENT) return;
    start_channel2(CH2_ONESHOT_LOW_BYTE, n);
    while (port_in(PIT_CHANNEL2) < 0xFA) {
    }
}

// Channel 0 is read as the BIOS set it up (low byte, then high byte), with no
// latch command: the second read of each pair is the running count's high byte.
void wait_tick_window(uint8_t n) {
    if (port_state == PORT_ABSENT) return;
    uint8_t high;
    do {
        port_in(PIT_CHANNEL0);
        high = port_in(PIT_CHANNEL0);
    } while (high < n);
}

void keyboard_enable(uint8_t on) {
    if (port_state == PORT_ABSENT) return;
    port_out(KEYBOARD_COMMAND, on ? KEYBOARD_ENABLE : KEYBOARD_DISABLE);
}
