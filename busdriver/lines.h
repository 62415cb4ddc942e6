// Reading the bus lines and the bounded waits built on them.
#pragma once

#include <stdint.h>

// One fresh read of the control register: is the line of `mask` low?
bool line_low(uint16_t mask);

// Window wait decided by the timer: each pass takes a read-back of channel 2,
// then tests the line. Succeeds only if the last read-back was below the
// threshold, so a condition met on the pass that reached it is a failure.
bool window_wait_timer(uint8_t count, uint8_t threshold, uint16_t mask, bool want_low);

// Window wait decided by the line: the line is tested first on each pass.
bool window_wait_line(uint8_t count, uint8_t threshold, uint16_t mask, bool want_low);

// Paced wait: the pass counter advances only while channel 2's read-back is
// above 0xF1. The start form starts channel 2; the continue form only writes
// the count byte. Returns false on a time-out.
bool paced_wait(bool start_form, uint16_t mask, bool want_low);
// The same for up to `rounds` time-outs one after the other.
bool paced_wait_rounds(uint8_t rounds, uint16_t mask, bool want_low);

// Counted wait: the pass counter advances on every pass. False on a time-out.
bool counted_wait(uint16_t mask, bool want_low);

// The counted wait for the end of a received bit: each pass's one read also
// shows the `watch` line, and `*changed` is set when it reads otherwise than
// `watch_low` before the wait's own condition is met.
bool counted_wait_watching(uint16_t mask, bool want_low, uint16_t watch, bool watch_low,
                           bool* changed);
