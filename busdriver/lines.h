// Reading the bus lines and the bounded waits built on them.
#pragma once

#include <stdint.h>

// One fresh read of the control register: is the line of `mask` low?
bool line_low(uint16_t mask);

// The window waits also end at the BIOS bound (timing.h), as a failure.
//
// Window wait decided by the timer: each pass takes a read-back of channel 2,
// then tests the line. Succeeds only if the last read-back was below the
// threshold, so a condition met on the pass that reached it is a failure.
bool window_wait_timer(uint8_t count, uint8_t threshold, uint16_t mask, bool want_low);

// Window wait decided by the line: the line is tested first on each pass.
bool window_wait_line(uint8_t count, uint8_t threshold, uint16_t mask, bool want_low);

// Paced wait: the pass counter advances only while channel 2's read-back is
// above 0xF1. The start form starts channel 2; the continue form only writes
// the count byte. Returns false on a time-out.
//
// A drive busy with a job answers only once the job is done, and a sector
// it cannot find keeps it at its retries for up to 15.1 s. So a wait for
// the drive to begin an exchange (`for_job`: the listener's ready for a
// command under ATN, the talker's ready for each byte) lasts 31.0 s, twice
// the longest job and a margin, on the BIOS's timer count (timing.h,
// BIOS_BOUND_JOB); its passes, PACED_JOB_ROUNDS times the calibrated bound
// (about 35 s), are its second bound. Only a drive that has answered is
// taken for busy: before the first byte goes through, and from the moment
// such a wait has run out until a byte goes through again, the waits keep
// the calibrated bound, so an item over a line that stays stuck still ends
// within a minute.
const uint8_t PACED_JOB_ROUNDS = 10;
bool paced_wait(bool start_form, uint16_t mask, bool want_low, bool for_job = false);
// The plain form (a calibrated bound each) for up to `rounds` time-outs one
// after the other, for a program that opts in (bus_wait_for_jobs).
bool paced_wait_rounds(uint8_t rounds, uint16_t mask, bool want_low);

// Counted wait: the pass counter advances on every pass. False on a time-out.
bool counted_wait(uint16_t mask, bool want_low);

// The counted wait for the end of a received bit: each pass's one read also
// shows the `watch` line, and `*changed` is set when it reads otherwise than
// `watch_low` before the wait's own condition is met.
bool counted_wait_watching(uint16_t mask, bool want_low, uint16_t watch, bool watch_low,
                           bool* changed);
