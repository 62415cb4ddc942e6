/*
 * Works out how long a drive's jobs take from head steps, motor spin-up and the disk's rotation,
 * on a virtual clock and without waiting. A job takes its start time, adds its phases and reports
 * the time it was busy; the head position, the disk's angle and the end of the last job carry over
 * to the next. No event stops the motor: motor_stop derives that moment, so motor_on_ can still be
 * set after it has passed and motor_running is the test to use.
 */
#include "drive/disk/disk_mechanics.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace sim {

using namespace disk_timing;

void DiskMechanics::set_power_on_track(int track) {
    power_on_half_track_ = std::clamp(track, 1, 42) * 2;
}

void DiskMechanics::power_on() {
    head_half_track_ = power_on_half_track_;
    motor_on_ = false;
    motor_held_ = false;
    last_job_end_ = 0;
    stopped_angle_ = power_on_angle;
}

// The angle is saved while the motor still counts as on, at its stop if that came before now. The
// head stays where it is.
void DiskMechanics::restart(Nanos now) {
    if (motor_on_) stopped_angle_ = angle(std::min(now, motor_stop()));
    motor_on_ = false;
    motor_held_ = false;
}

// The added revolution keeps the difference from going below 0. With a revolution of 200, t = 50
// and an origin of 130 give 120.
Nanos DiskMechanics::angle(Nanos t) const {
    return (t + revolution - spin_origin_ % revolution) % revolution;
}

Nanos DiskMechanics::motor_stop() const {
    if (motor_held_) return never;
    return last_job_end_ + Nanos(motor_run_on_interrupts) * job_interrupt;
}

Nanos DiskMechanics::sector_zero_angle(int track) {
    const auto rev = std::int64_t(revolution);
    // In C++ a remainder keeps its sign, so tracks below 18 can come out negative and need the
    // second step: -30 with a revolution of 200 becomes 170.
    return Nanos((std::int64_t(track - 18) * std::int64_t(track_skew) % rev + rev) % rev);
}

Nanos DiskMechanics::angle_at(Nanos t) const {
    if (!motor_on_) return stopped_angle_;
    return angle(std::min(t, motor_stop()));
}

// Switching on holds the motor, with no stop time, until it is released or switched off; a disk
// already turning keeps its angle.
void DiskMechanics::drive_motor(Nanos t, bool on) {
    if (on) {
        if (!motor_running(t)) start_motor(t);
        motor_held_ = true;
        return;
    }
    if (motor_on_) stopped_angle_ = angle(std::min(t, motor_stop()));
    motor_on_ = false;
    motor_held_ = false;
}

void DiskMechanics::release_motor(Nanos t, Nanos stop) {
    if (!motor_on_) return;
    motor_held_ = false;
    const Nanos run_on = Nanos(motor_run_on_interrupts) * job_interrupt;
    if (stop <= t) {
        drive_motor(t, false);
        return;
    }
    const Nanos end = std::min(stop, t + run_on);
    // Dates the last job back so that motor_stop gives end: for end = 500 and a run-on of 300 it
    // is set to 200.
    last_job_end_ = end > run_on ? end - run_on : 0;
}

bool DiskMechanics::motor_running(Nanos now) const {
    return motor_on_ && now < motor_stop();
}

void DiskMechanics::start_motor(Nanos t) {
    // The disk stood where the motor left it, and turns on from there.
    if (motor_on_) stopped_angle_ = angle(motor_stop());
    // Chosen so that angle(t) equals stopped_angle_; the extra revolution drops out in the modulo.
    spin_origin_ = t + revolution - stopped_angle_;
    motor_on_ = true;
}

void DiskMechanics::set_timing(TimingSetting setting) {
    timing_ = setting;
    random_ = RandomMix(setting.seed ^ 0xD15C'0000'1541ull);
}

// The typical and random modes round up to a multiple of the interrupt: with a period of 10, 21
// becomes 30 while 20 stays.
Nanos DiskMechanics::next_interrupt(Nanos t) const {
    switch (timing_.mode) {
        case TimingMode::fast:
            return t;
        case TimingMode::slow:
            return t + job_interrupt;
        case TimingMode::typical:
        case TimingMode::random:
            break;
    }
    // Choice: the interrupt's phase is fixed to virtual time 0.
    return (t + job_interrupt - 1) / job_interrupt * job_interrupt;
}

Nanos DiskMechanics::wait_for_sector(Nanos t, int track, int sector, int sectors_on_track) {
    const Nanos slot = revolution / Nanos(std::max(sectors_on_track, 1));
    // Sector 0 of track 18 is at angle 0, each other track's sector 0 one
    // skew further per track; the sectors follow evenly spaced.
    Nanos start = sector_zero_angle(track) + Nanos(sector) * slot;
    switch (timing_.mode) {
        case TimingMode::fast:
            return 0;
        case TimingMode::slow:
            // The longest wait that the modulo below can give.
            return revolution - 1;
        case TimingMode::random:
            start += random_.next() % revolution;
            break;
        case TimingMode::typical:
            break;
    }
    // A sector that has just passed costs most of a turn: start 30, angle 50 and a revolution of
    // 200 give 180.
    return (start + revolution - angle(t)) % revolution;
}

Nanos DiskMechanics::one_try(Nanos t, int track, int sector, int sectors_on_track, JobTry how) {
    const Nanos slot = revolution / Nanos(std::max(sectors_on_track, 1));
    switch (how) {
        case JobTry::read:
            return t + wait_for_sector(t, track, sector, sectors_on_track) + slot;
        case JobTry::no_header:
            return t + Nanos(header_search_limit) * slot;
        case JobTry::no_sync:
            return t + sync_timeout;
        case JobTry::no_drive:
            return t;
        case JobTry::write:
            // Added first, so that the wait is measured from the disk's angle after the setup.
            t += write_setup;
            return t + wait_for_sector(t, track, sector, sectors_on_track) + slot;
        case JobTry::write_protected:
            t += write_setup;
            return t + wait_for_sector(t, track, sector, sectors_on_track);
    }
    return t;
}

// Spin-up is charged only if the motor has stopped, so a job that follows another within the
// run-on starts sooner.
Nanos DiskMechanics::start_job(Nanos now) {
    Nanos t = next_interrupt(now);
    if (!motor_running(now)) {
        start_motor(t);
        t += Nanos(spin_up_interrupts) * job_interrupt;
    }
    return t;
}

// Costs the same number of half-steps wherever the head stood, and leaves it on track 1.
Nanos DiskMechanics::bump(Nanos t) {
    head_half_track_ = 2;
    return t + Nanos(bump_half_steps + settle_interrupts) * job_interrupt;
}

Nanos DiskMechanics::run_verify(Nanos now) {
    last_job_end_ = now + verify_phase;
    return verify_phase;
}

FormatRun DiskMechanics::run_format(Nanos now) {
    FormatRun run;
    Nanos t = bump(start_job(now));
    const ZoneFormatTime* zone = format_zones;
    for (int track = 1; track <= format_tracks; ++track) {
        // The bounds test must come first, as zone[1] does not exist for the last zone.
        if (zone + 1 != std::end(format_zones) && track == zone[1].first_track) ++zone;
        t += track == zone->first_track ? zone->first : zone->other;
        run.track_done[std::size_t(track)] = t;
    }
    head_half_track_ = format_tracks * 2;
    last_job_end_ = t;
    run.busy = t - now;
    return run;
}

Nanos DiskMechanics::run_protected_format(Nanos now) {
    const Nanos t = bump(start_job(now)) + format_protected_after_bump;
    last_job_end_ = t;
    return t - now;
}

Nanos DiskMechanics::run_job(Nanos now, int track, int sector, int sectors_on_track, JobTry how,
                             int tries) {
    Nanos t = next_interrupt(now);
    if (how != JobTry::no_drive) {
        t = start_job(now);
        // The stepper reaches half-tracks 2..84 at most.
        const int target = std::clamp(track, 1, 42) * 2;
        // Going from track 18 to 20 is 40 - 36 = 4 half-steps plus the settling time; a head
        // already in place pays neither.
        const int steps = std::abs(target - head_half_track_);
        if (steps) {
            t += Nanos(steps + settle_interrupts) * job_interrupt;
            head_half_track_ = target;
        }
    }
    if (how != JobTry::no_drive) t += job_overhead;
    for (int i = 0; i < std::max(tries, 1); ++i) {
        // The first try has its interrupt from the start of the job; each retry waits for another.
        if (i) t = next_interrupt(t);
        t = one_try(t, head_track(), sector, sectors_on_track, how);
    }
    // The motor's run-on counts from here. A job without a drive leaves motor, head and this time
    // untouched.
    if (how != JobTry::no_drive) last_job_end_ = t;
    return t - now;
}

}  // namespace sim
