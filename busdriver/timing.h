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
