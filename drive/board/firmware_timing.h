// The drive firmware's times that the board models in place of the ROM, as
// named constants with where each comes from: measured (run on the real
// firmware), ROM (read from what the firmware does), calibrated (chosen so
// that a measured figure comes out).
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"

namespace sim::board::firmware {

// -- the ATN interrupt
// Measured: taken 4-6 us after ATN is pulled (the VIA's CA1 flag, then the
// CPU at the end of its instruction), with the PC's edges between the
// drive's cycles. Calibrated: the CPU sees the flag this many cycles after
// the cycle the edge falls in, which gives 4-6 us in a loop of 3-cycle
// instructions (one more for an edge inside a cycle).
constexpr int atn_flag_delay = 4;
// Measured: the interrupt lasts 80 us (sets $7C and returns); the 7 cycles
// of the CPU's own entry are counted apart.
constexpr Nanos atn_handler = 73_us;
// Choice: an interrupt the firmware has no flag for returns this soon.
constexpr Nanos empty_handler = 30_us;

// -- the job clock and the passes of the job loop
// ROM: VIA2 timer 1, free-running, latch $3A00 (14,848 us); the handler
// reloads it on every pass.
constexpr std::uint16_t job_clock_latch = 0x3A00;
// Measured: an idle pass lasts 0.22-0.26 ms and the next one comes 15.0 ms
// (14,996-14,999 us) after it began: the reload comes 139 us after the
// handler's first instruction (the 14,850 us to the next flag, plus the
// cycles before the handler).
constexpr Nanos idle_pass = 240_us;
constexpr Nanos idle_reload = 139_us;
// Measured: after a busy pass the next interrupt comes 14.85 ms after the
// pass ends: the reload is at its end.
// Calibrated: from the handler's first instruction to the job loop looking
// for a header (the search's GCR image of the header is made first). It
// decides how often a read stored 3 or 4 sectors ahead is taken in the same
// revolution. On track 35 0.4-1.4 ms fit both measured means; on track 1
// no value does: the measured means (about 2 of 30 reads 4 ahead a
// revolution late, and 5 of 30 at 3 in time) put 78 % of the first looks
// in one sector's time, which a look spread over the 14 ms of the start
// latency puts at most 63 % of into a 9.5 ms sector. 0.5 ms keeps track 35
// within 5 % and splits track 1's miss evenly (3 ahead 9 % short, 4 ahead
// 9 % long), the smallest largest miss.
constexpr Nanos job_scan = 500_us;
// Inferred: a pass that only reads a header returns this soon after it.
constexpr Nanos header_pass_tail = 100_us;
// Measured: a read decodes for 25.5 ms inside the interrupt, and the code
// sees the result 0.23 ms after. A write spends 27.3 ms decoding back.
constexpr Nanos decode = 25'500_us;
constexpr Nanos write_decode = 27'300_us;
constexpr Nanos result_to_return = 230_us;
// Measured: a write job turns into the verify of the sector it wrote
// ($90 to $A0) once its buffer is back in binary, and the verify ends 172.8
// ms later: one revolution after the write, less the 27.3 ms. So a verify
// compares as the block passes and decodes nothing after it; inferred: its
// end comes this soon after the block's last byte.
constexpr Nanos verify_tail = 100_us;
// ROM and measured: a sector is taken when it lies 2-7 sectors past the
// header just read; otherwise the job waits for a later pass.
constexpr int window_first = 2;
constexpr int window_last = 7;
// Measured: sectors n to n+4 of an n-sector track end in a header search
// ($02) after 0.6-0.8 s; from n+5 on the job is never taken. So past the
// track's last sector the window ends 5 sectors after the header.
constexpr int window_last_past_the_end = 5;
// ROM: 90 syncs searched for a header (error 20), 20 ms for a sync (21).
constexpr int header_search_syncs = 90;
constexpr Nanos sync_timeout = 20_ms;
// Measured: a head move is one half-step a pass, then 5 passes of settling.
constexpr int settle_passes = 5;
// Measured: spin-up 60 passes (0.89 s); the motor runs on 3.81 s after the
// last result (255 passes of 15 ms).
constexpr int spin_up_passes = 60;
constexpr int run_on_passes = 255;
// Measured: a bump returns at once, then steps out 92 half-steps.
constexpr int bump_half_steps = 92;

// -- the drive's state byte ($20)
constexpr std::uint8_t state_off = 0x00;
constexpr std::uint8_t state_spin_up = 0xA0;
constexpr std::uint8_t state_running = 0x20;
constexpr std::uint8_t state_run_on = 0x30;
constexpr std::uint8_t state_stepping = 0x60;

}  // namespace sim::board::firmware
