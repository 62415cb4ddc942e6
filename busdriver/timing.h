// Timer channel 2 helpers shared by the waits of the driver.
#pragma once

#include <stdint.h>

// One run of channel 2 as a wait started it, for its read-backs.
//
// The gate's rising edge makes the timer load the new count only at its next
// input-clock edge, up to one tick (0.838 us) later. A PC whose port accesses
// are quicker than that can read the count before the load and see the old
// one, usually run out and wrapped, far above the new count: a wait that took
// that for its end would end at once. So a wait takes no decision on such a
// read. A read-back shows the new count once it is at most the count byte
// (the count runs down from there and wraps only after the whole count), or
// once it differs from the first read-back (the old count is frozen until
// the load: every read before it gives the same byte); such a read above
// the count byte means that the count has already run out.
struct channel2_run {
    uint8_t count;  // the count byte written at the start
    uint8_t reads;  // read-backs taken so far, up to 1
    uint8_t first;  // the first of them
    uint8_t loaded;
};

// Program channel 2 as a one-shot with `control` and `count`, and start it
// with a rising edge of its gate.
void start_channel2(channel2_run* run, uint8_t control, uint8_t count);

// One read of channel 2's count byte; a read from before the new count was
// loaded gives 0, which every wait takes as "go on waiting", and a read
// known to come after the count ran out gives 0xFF.
uint8_t channel2_read_back(channel2_run* run);

// The second bound of the waits that rest on channel 2: the BIOS's count of
// timer interrupts (0040:006C), which channel 0 drives 18.2 times a second.
// A PC or an emulator whose channel 2 misbehaves (one that restarts the
// one-shot on every count written, say) stretches a channel-2 bound without
// end; this one still ends the wait. Each bound is above its wait's own
// bound at every port access cost, so on a sound PC it never decides, but
// for the wait for a drive busy with a job (lines.h), which it times.
// The count is looked at every 64th pass; a step back (the BIOS resets it at
// midnight) counts as one tick.
struct bios_tick_bound {
    uint16_t last;  // the count at the last look
    uint16_t left;  // interrupts still to come
    uint8_t passes_to_look;
    uint8_t started;  // `last` holds a count
};

// A bound of n counts ends after n - 1 to n periods of channel 0.
const uint16_t BIOS_BOUND_SHORT = 4;   // 165 ms: delays and windows, at most 110 ms
const uint16_t BIOS_BOUND_PACED = 72;  // 3.9 s: the calibrated paced wait, 3.3 to 3.8 s
// 31.0 s: twice the drive's longest job (15.1 s) and a margin. It ends the
// wait for a busy drive before that wait's passes (ten calibrated bounds,
// 33 to 38 s) do, so this wait lasts the same on every PC.
const uint16_t BIOS_BOUND_JOB = 565;

void start_bios_bound(bios_tick_bound* bound, uint16_t counts);
bool bios_bound_look(bios_tick_bound* bound);
// True once the bound has run out.
inline bool bios_bound_reached(bios_tick_bound* bound) {
    if (--bound->passes_to_look != 0) return false;
    return bios_bound_look(bound);
}
