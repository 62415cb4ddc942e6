// How long a disk job takes on the 1541's mechanism: the job-loop interrupt
// that picks jobs up, the stepper, settling, the spindle motor and the
// rotation of the disk under the head. Virtual time only; deterministic.
#pragma once

#include <array>
#include <cstdint>

#include "drive/bus/bus.h"
#include "drive/bus/random_mix.h"
#include "drive/engine/drive_timing.h"

namespace sim {

// Named intervals with where each comes from: ROM = the drive's DOS (timer
// latch, counts in its code), measured = run on the real firmware,
// calibrated = chosen so that the measured job times come out.
namespace disk_timing {
// ROM: the controller's interrupt, VIA2 timer 1 latch $3A00 at 1 MHz.
constexpr Nanos job_interrupt = 14'848_us;
// ROM: 300 rpm spindle.
constexpr Nanos revolution = 200_ms;
// ROM: no jobs for 60 interrupts after the motor starts (~0.89 s).
constexpr int spin_up_interrupts = 60;
// ROM: the motor runs on 255 interrupts after the last job (~3.79 s).
constexpr int motor_run_on_interrupts = 255;
// ROM: the head moves one half-track per interrupt.
constexpr int half_steps_per_track = 2;
// Settling after a head move, in interrupts. ROM: a count of 5 ("5*8=40ms"
// in its comment). Calibrated: the job goes on in the sixth interrupt after
// the last step, which gives the measured fastest jobs one track and 17
// tracks away (197 and 664 ms).
constexpr int settle_interrupts = 6;
// Calibrated: what a job costs beyond waiting for its sector. With it a
// job on the track under the head whose sector comes at once (one sector
// slot, 9.5 to 11.8 ms) takes 72 ms or more, the fastest measured, and over
// all the moments a job can arrive the median job takes 181 ms on the same
// track, 299 ms one track away and 773 ms 17 tracks away, as measured.
constexpr Nanos job_overhead = 62_ms;
// ROM: headers searched for a sector before "header not found" (code 20).
constexpr int header_search_limit = 90;
// ROM: no sync mark within 20 ms gives "no sync" (code 21).
constexpr Nanos sync_timeout = 20_ms;
// Calibrated: tries of a failing job, recovery included. The ROM retries
// with head offsets and a bump; sixteen tries of a 90-header search on
// track 18 make the 15.1 s measured for a link to a sector that does not
// exist.
constexpr int failing_job_tries = 16;
// Calibrated: each track's sector 0 lies this far round from the one on
// the track before (a format goes from track to track at a steady pace;
// the angle itself is not known). With it and the angle below, the first
// OPEN after power-on of a file on track 19, 1 or 35 takes the measured
// 1,646, 1,991 and 2,041 ms within 1 % (1,656, 1,972 and 2,021 ms), and a
// block on track 18 read 5 s after one on track 1 (the motor stopped)
// 1,745 ms (measured 1,741, range 1,739-1,768).
constexpr Nanos track_skew = 160_ms;
// Calibrated: where the disk stands at power-on (see angle()).
constexpr Nanos power_on_angle = 150_ms;

// Writing. A write job writes the sector and then verifies it, reading it
// back on its next pass. Measured: the verify takes 172.8 ms from the DOS
// handing it over (the job turned from write to verify) to its end; with it
// a write after a read of the same sector ends 374 ms after the read, and a
// write of 18/0 389 ms after one of 18/1, as measured.
constexpr Nanos verify_phase = 172'800_us;
// Calibrated: what a write costs before its header search (the buffer is
// encoded first), beyond a read's job_overhead. With it the fastest write
// on the track under the head, verify included, takes the measured 352 ms,
// a 17-track seek first about 1.02 s, and a write refused by the covered
// tab (found once the header is) about 0.8 s with a 17-track seek.
constexpr Nanos write_setup = 95_ms;
// A format: the head is first knocked out against its stop, then every
// track 1-35 is written in turn. Calibrated: the knock is 90 half-steps
// (measured: on track 1 by 1.41 s). Measured: each track's time, step
// included; the first track of each speed zone takes longer.
constexpr int bump_half_steps = 90;
struct ZoneFormatTime {
    int first_track;
    Nanos first;  // the zone's first track
    Nanos other;  // each further track
};
constexpr ZoneFormatTime format_zones[] = {
    {1, 5'660_ms, 1'737_ms},
    {18, 3'340_ms, 1'777_ms},
    {25, 4'250_ms, 1'818_ms},
    {31, 5'180_ms, 1'860_ms},
};
constexpr int format_tracks = 35;
// Calibrated: a full format of a disk whose tab is covered gives up this
// long after the knock (measured: the read error 2.3 s after the command).
constexpr Nanos format_protected_after_bump = 870_ms;
}  // namespace disk_timing

// How a try at the sector goes, which decides what it costs.
enum class JobTry : std::uint8_t {
    read,             // header found, data read (good or bad): wait for it, one sector time
    no_header,        // the header never comes: a search of 90 headers
    no_sync,          // no sync mark: the 20 ms time-out
    no_drive,         // the controller gives up at once
    write,            // the buffer encoded, header found, data written: one sector time
    write_protected,  // encoded and header found, then the covered tab stops it
};

// A format job's duration, and when each track (1-35) was done.
struct FormatRun {
    Nanos busy = 0;
    std::array<Nanos, disk_timing::format_tracks + 1> track_done{};
};

class DiskMechanics {
  public:
    // How the drive's timing setting shows in a job: typical follows the
    // disk's real rotation and the job interrupt's real phase; fast finds
    // the sector under the head at once; slow has just missed both (a whole
    // revolution and a whole interrupt period to wait); random turns the
    // disk by a drawn angle for every job.
    void set_timing(TimingSetting setting);

    // Power-on: motor off, the disk standing at power_on_angle, head on the
    // power-on track (by default 18, choice: the directory track, where a
    // drive is usually left; the real head is wherever it was). The disk
    // turns only while the motor runs, so a job that starts the motor finds
    // the disk where the last one left it (measured: a job after the motor
    // stopped varies by a few interrupts, not by a revolution).
    void power_on();
    // Where the head stands at the next power_on (1 to 42, clamped).
    void set_power_on_track(int track);
    // The controller restarts (reset command): the motor stops, the disk
    // and the head stay where they are.
    void restart(Nanos now);

    // A job on track/sector submitted at `now`, tried `tries` times the way
    // `how` says; the head ends on `track`. Returns the job's duration.
    Nanos run_job(Nanos now, int track, int sector, int sectors_on_track, JobTry how,
                  int tries = 1);

    // The verify that follows a write job ending at `now`.
    Nanos run_verify(Nanos now);
    // The format job, head knock included; the head ends on the last track.
    FormatRun run_format(Nanos now);
    // A format that finds the tab covered: the knock, then the failure.
    Nanos run_protected_format(Nanos now);

    int head_track() const { return head_half_track_ / 2; }
    bool motor_running(Nanos now) const;
    // When the motor stops (or stopped) after the last job; `never` while
    // the board holds it on.
    Nanos motor_stop_time() const { return motor_stop(); }

    // --- For the drive's board, while code uploaded into the drive runs:
    // the same disk and head, moved by the board's own port instead of by
    // run_job.
    //
    // Where sector 0 of `track` begins, as an angle (the time since sector
    // 0 of track 18 passed the head); sector n lies n slots further on.
    static Nanos sector_zero_angle(int track);
    // The disk's angle at `t`, turning or standing.
    Nanos angle_at(Nanos t) const;
    // Half-tracks: 2 is track 1, 3 the half-track after it.
    int head_half_track() const { return head_half_track_; }
    void set_head_half_track(int half_track) { head_half_track_ = half_track; }
    // The board drives the motor from `t`: on (and on until told otherwise,
    // whatever the run-on), or off.
    void drive_motor(Nanos t, bool on);
    // The board lets go of the motor at `t`: it runs on until `stop` (no
    // later than the normal run-on), as if the last job had ended so.
    void release_motor(Nanos t, Nanos stop);

  private:
    Nanos next_interrupt(Nanos t) const;
    // The job's start: the interrupt that picks it up, the motor's spin-up.
    Nanos start_job(Nanos now);
    // The head knocked out against its stop, then resting on track 1.
    Nanos bump(Nanos t);
    Nanos one_try(Nanos t, int track, int sector, int sectors_on_track, JobTry how);
    // How long until `sector` of `track` comes under the head, from `t`.
    Nanos wait_for_sector(Nanos t, int track, int sector, int sectors_on_track);
    // The disk's angle at `t` while it turns: the time since sector 0 of
    // track 18 last passed the head.
    Nanos angle(Nanos t) const;
    // When the motor stops (or stopped) after the last job.
    Nanos motor_stop() const;
    void start_motor(Nanos t);

    TimingSetting timing_{};
    RandomMix random_;

    int head_half_track_ = 36;
    int power_on_half_track_ = 36;
    bool motor_on_ = false;
    bool motor_held_ = false;  // the board keeps it on: no run-on ends it
    Nanos last_job_end_ = 0;
    // The disk turns only while the motor runs: its angle is the time since
    // spin_origin_, and stopped_angle_ while it stands.
    Nanos spin_origin_ = 0;
    Nanos stopped_angle_ = 0;
};

}  // namespace sim
