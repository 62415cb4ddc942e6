// The board's run: M-E's start, the CPU in slices on the bus's timeline,
// and the ways code ends.
#include "drive/board/drive_board.h"

#include <algorithm>
#include <cstdio>

#include "drive/board/firmware_timing.h"

namespace sim::board {

namespace {

// The CPU's cycle count when code starts: room before it for the job
// clock's phase (a cycle count cannot go below 0).
constexpr Cycles start_cycle = 20'000;
// How far the CPU runs ahead of the bus in one slice while nothing outside
// can reach it: a millisecond at most. A line change that a read ahead
// should have seen sends the CPU back and wastes what it ran past it, so
// the slice shrinks at every such roll-back (code polling the bus in a
// loop that writes RAM, a counter, would otherwise run a millisecond ahead
// and back at every edge of the PC) and grows again while slices hold.
constexpr Cycles free_run_max = 1'000;
constexpr Cycles free_run_min = 16;

std::string address_text(const char* format, unsigned a, unsigned b) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

DriveBoard::DriveBoard(const D64Image& image, DiskMechanics& mechanics)
    : image_(image), mechanics_(mechanics) {
    power_on();
}

DriveBoard::~DriveBoard() {
    stop();
}

void DriveBoard::poke(std::uint16_t address, std::uint8_t value) {
    // The CPU sees it from now on: what it ran ahead of the bus is run again.
    if (running_ && !in_interrupt_ && time_of(cpu_.cycles) > bus_->now()) roll_back();
    ram_[address % ram_size] = value;
    if (sleeping_ && (!waking_ || wake_time_ > bus_->now() + 1))
        schedule_run(cycle_at_or_after(std::int64_t(bus_->now())));
}

void DriveBoard::power_on() {
    stop();
    ram_.fill(0);
    cpu_ = {};
    via1_.reset();
    via2_.reset();
    jobs_ = {};
    for (auto& t : tracks_) t.reset();
    track_checked_.fill(false);
    header_id_held_ = false;
}

void DriveBoard::start(Nanos at, std::uint16_t address, CodeHost& host, bool atn_pending) {
    stop();
    bus_ = &host.bus();
    host_ = &host;
    stop_reason_.clear();
    have_checkpoint_ = false;
    journal_size_ = 0;
    spec_read_latest_ = 0;
    free_run_ = free_run_max;
    acted_on_bus_ = stepping_ = false;
    origin_ = std::int64_t(at) - std::int64_t(start_cycle) * 1000;
    // The disk may have changed since the last run: each track is checked
    // against what it was drawn from when it is first read.
    track_checked_.fill(false);

    // The CPU as the DOS's call of the code leaves it: I and D clear, the
    // stack at $43 with the DOS's return address on it.
    cpu_ = {};
    cpu_.pc = address;
    cpu_.s = 0x43;
    cpu_.p = m6502::flag::U;
    cpu_.cycles = start_cycle;
    const std::uint16_t back = rom::code_return - 1;
    ram_[0x0144] = std::uint8_t(back);
    ram_[0x0145] = std::uint8_t(back >> 8);
    if (atn_pending) ram_[ram::atn_pending] = 1;
    last_pc_ = address;
    blocked_ = in_interrupt_ = false;
    posted_mask_ = 0;
    pending_atn_flag_ = no_cycle;
    next_check_ = 0;

    // VIA1 as the DOS sets it up: the bus port (DDRB $1A, all released), the
    // ATN interrupt on CA1's rising edge (ATN in goes 1 when ATN is pulled).
    const Cycles c = start_cycle;
    via1_.reset();
    atn_in_ = !bus_->high(Line::atn);
    via1_.set_ca1(atn_in_, c);  // PCR 0 yet: the level is taken, no flag
    via1_.write(via_reg::ddrb, 0x1A, c);
    via1_.write(via_reg::orb, 0x00, c);
    via1_.write(via_reg::pcr, 0x01, c);
    via1_.write(via_reg::ier, 0x82, c);

    // VIA2 as the job loop leaves it: the drive port, read mode with SO
    // off, port A latched on BYTE READY, the job clock running. The clock's
    // phase: the DOS model's interrupts fall on multiples of its period.
    via2_.reset();
    jobs_.motor = mechanics_.motor_running(at);
    jobs_.run_on = 0;
    if (jobs_.motor) {
        jobs_.run_on = int((mechanics_.motor_stop_time() - at) / disk_timing::job_interrupt) + 1;
        jobs_.run_on = std::min(jobs_.run_on, firmware::run_on_passes);
        mechanics_.drive_motor(at, true);
    }
    jobs_.spin_up = jobs_.settle = jobs_.bump_steps = jobs_.steps_left = 0;
    stepper_phase_ = std::uint8_t(mechanics_.head_half_track() & 3);
    ram_[ram::head_track] = std::uint8_t(mechanics_.head_track());
    ram_[ram::drive_state] = jobs_.motor ? firmware::state_run_on : firmware::state_off;
    // A DOS that has read the disk knows its ID and the track its head is on.
    jobs_.track_checked = ram_[ram::disk_id] == disk_id1() && ram_[ram::disk_id + 1] == disk_id2();
    via2_.write(via_reg::ddrb, 0x6F, c);
    write_drive_port(at);
    via2_.write(via_reg::pcr, 0xEC, c);
    via2_.write(via_reg::acr, 0x41, c);
    via2_.write(via_reg::ier, 0xC0, c);
    const Nanos period = disk_timing::job_interrupt;
    const Nanos first_tick = (at + period - 1) / period * period;
    const Cycles flag_at = cycle_at_or_after(first_tick);
    via2_.write(via_reg::t1l_l, std::uint8_t(firmware::job_clock_latch), c);
    via2_.write(via_reg::t1c_h, std::uint8_t(firmware::job_clock_latch >> 8),
                flag_at - firmware::job_clock_latch - 2);
    surface_changed(c);

    changes_.fill({at, bus_->levels()});
    running_ = true;
    bus_->attach(this);
    via1_outputs();
    schedule_run(c);
}

void DriveBoard::stop() {
    if (!running_) return;
    running_ = false;
    in_interrupt_ = false;
    if (waking_) bus_->cancel_wake();
    waking_ = false;
    sleeping_ = false;
    loop_ = {};
    host_ = nullptr;  // the bus engine may go (power off): no more reached
    bus_->detach(this);
}

void DriveBoard::schedule_run(Cycles c) {
    waking_ = true;
    wake_time_ = std::max(time_of(c), bus_->now() + 1);
    bus_->wake_at(wake_time_, this);
}

void DriveBoard::run() {
    waking_ = false;
    if (!running_) return;
    if (in_interrupt_) {
        interrupt_return();
        if (!running_) return;
    }
    if (sleeping_) wake_from_wait();
    const Cycles now = cycle_at_or_before(bus_->now());
    const Cycles horizon = now + free_run_;
    for (;;) {
        const Cycles c = cpu_.cycles;
        // The last instruction that starts on or before the bus's time is
        // where the CPU can be sent back to; the ones after it run ahead.
        // (An instruction takes 7 cycles at most.)
        if (c <= now && c + 7 > now) save_checkpoint();
        if (c >= next_check_) update_inputs(c);
        if (c > horizon || journal_size_ > journal_.size() - 8) {
            free_run_ = std::min(free_run_max, free_run_ + free_run_ / 4);
            schedule_run(c);
            return;
        }
        if (cpu_.pc >= ram_size) {
            fetch_outside_ram();
            return;
        }
        const m6502::Cpu before = cpu_;
        const unsigned dirt = dirt_;
        stepping_ = true;
        m6502::step(cpu_, *this);
        stepping_ = false;
        if (blocked_) {
            // It acts on the outside ahead of the bus: again when the bus is there.
            blocked_ = false;
            cpu_ = before;
            schedule_run(blocked_at_);
            return;
        }
        if (cpu_.halt != m6502::Halt::running) {
            if (time_of(before.cycles) > bus_->now()) {
                cpu_ = before;  // stop at the bus's time, not ahead of it
                schedule_run(before.cycles);
                return;
            }
            halt(
                address_text("drive code ran the undocumented opcode $%02X at $%04X: the "
                             "simulated drive has stopped",
                             cpu_.halt_opcode, cpu_.halt_address));
            return;
        }
        last_pc_ = before.pc;
        // What the outside has seen cannot be undone: the run so far holds.
        if (acted_on_bus_) {
            acted_on_bus_ = false;
            save_checkpoint();
        }
        if (cpu_.pc <= before.pc && loop_repeats(before, dirt == dirt_) && !wait_in_loop(horizon))
            return;
    }
}

// A backward branch or jump: one more pass of a loop, perhaps. A pass that
// wrote nothing, read only RAM, ROM and the ports' inputs, and came back to
// the same place with the same registers does the same again until an input
// changes: the bus lines, the disk (PB7, SO), a timer's flag or an
// interrupt.
bool DriveBoard::loop_repeats(const m6502::Cpu& before, bool clean_step) {
    const m6502::Cpu& c = cpu_;
    // An interrupt due before the next instruction ends any wait.
    if ((c.irq && !(c.p & m6502::flag::I)) || c.nmi_pending || c.i_changed_late) return false;
    // A branch or jump to itself that changed nothing waits from the start
    // (BVC * for BYTE READY).
    if (c.pc == before.pc && clean_step && c.a == before.a && c.x == before.x && c.y == before.y &&
        c.s == before.s && c.p == before.p && changes_[newest_].at < time_of(before.cycles)) {
        loop_.period = c.cycles - before.cycles;
        loop_.reads_disk = loop_.reads_bus = false;
        return true;
    }
    // The lines must have held still through the pass, or it saw two states.
    const bool same = loop_.clean && c.pc == loop_.pc && c.a == loop_.a && c.x == loop_.x &&
                      c.y == loop_.y && c.s == loop_.s && c.p == loop_.p &&
                      changes_[newest_].at < time_of(loop_.cycle);
    if (same) {
        loop_.period = c.cycles - loop_.cycle;
        return true;
    }
    loop_.pc = c.pc;
    loop_.a = c.a;
    loop_.x = c.x;
    loop_.y = c.y;
    loop_.s = c.s;
    loop_.p = c.p;
    loop_.cycle = c.cycles;
    loop_.clean = true;
    loop_.reads_disk = loop_.reads_bus = false;
    return false;
}

// The loop's passes need not be run one by one: the CPU skips to the last
// pass that begins before the next change of an input, and runs on from
// there, so every read sees what it would have seen. A change inside the
// drive (a timer, the disk) that comes within this slice is skipped to at
// once: true, the CPU runs on. Otherwise it waits, until then or until
// the bus's lines change (lines_changed).
bool DriveBoard::wait_in_loop(Cycles horizon) {
    Cycles wake = std::min({pending_atn_flag_, via1_.next_flag_cycle(), via2_.next_flag_cycle()});
    const bool so_enabled = (via2_.pcr() & 0x0E) == 0x0E;
    if (so_enabled || loop_.reads_disk || (via2_.ier() & via_irq::ca1))
        wake = std::min(wake, next_surface_cycle_);
    if (wake != no_cycle && wake <= horizon) {
        if (wake > cpu_.cycles) cpu_.cycles += (wake - cpu_.cycles) / loop_.period * loop_.period;
        // The passes skipped read the lines up to here, ahead of the bus.
        if (loop_.reads_bus) spec_read_latest_ = std::max(spec_read_latest_, time_of(cpu_.cycles));
        mark_dirty();
        return true;
    }
    sleeping_ = true;
    if (wake != no_cycle) schedule_run(wake);
    return false;
}

void DriveBoard::wake_from_wait() {
    sleeping_ = false;
    const Cycles now = cycle_at_or_before(bus_->now());
    if (now > cpu_.cycles && loop_.period > 0)
        cpu_.cycles += (now - cpu_.cycles) / loop_.period * loop_.period;
    mark_dirty();
}

void DriveBoard::update_inputs(Cycles c) {
    if (c >= pending_atn_flag_) {
        via1_.ca1_pulse(pending_atn_flag_, 0xFF);
        pending_atn_flag_ = no_cycle;
    }
    // The disk's bytes reach the CPU by themselves only through SO or VIA2's
    // CA1 interrupt; otherwise they are caught up with when VIA2 is read
    // or written (a long frame sent with SO off costs nothing).
    const bool surface_live = (via2_.pcr() & 0x0E) == 0x0E || (via2_.ier() & via_irq::ca1);
    if (c >= next_surface_cycle_ && surface_live) surface_catch_up(c);
    if (so_pending_) {
        m6502::set_overflow(cpu_);
        so_pending_ = false;
    }
    cpu_.irq = via1_.irq(c) || via2_.irq(c);
    next_check_ = std::min({pending_atn_flag_, surface_live ? next_surface_cycle_ : no_cycle,
                            via1_.next_flag_cycle(), via2_.next_flag_cycle()});
}

std::uint8_t DriveBoard::levels_at(Nanos t) const {
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        const LineChange& c = changes_[(newest_ + changes_.size() - i) % changes_.size()];
        if (c.at <= t) return c.levels;
    }
    return changes_[(newest_ + 1) % changes_.size()].levels;  // older than kept: the oldest
}

void DriveBoard::lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) {
    if (!running_) return;
    // A read the CPU makes before this moment (catching up from a wait, or
    // run again) sees the lines as they were.
    newest_ = (newest_ + 1) % changes_.size();
    changes_[newest_] = {now, levels};
    Cycles flag_at = no_cycle;
    if (changed & line_bit(Line::atn)) {
        atn_in_ = !(levels & line_bit(Line::atn));
        // CA1's active edge (PCR bit 0: 1 rising) raises the flag a few cycles on.
        const bool rising_active = (via1_.pcr() & 0x01) != 0;
        if (atn_in_ == rising_active)
            flag_at = cycle_at_or_after(now) + Cycles(firmware::atn_flag_delay);
    }
    // What the CPU did ahead of the bus holds unless it read the lines from
    // now on, could have been interrupted by this ATN, or waits in a loop
    // whose last passes it ran past this moment.
    // (Never inside an instruction: the CPU's own writes act on the bus's time.)
    if (!in_interrupt_ && !stepping_ &&
        (spec_read_latest_ >= now ||
         (flag_at != no_cycle && (via1_.ier() & via_irq::ca1) && cpu_.cycles > flag_at) ||
         (sleeping_ && time_of(cpu_.cycles) > now))) {
        if (!sleeping_) free_run_ = std::max(free_run_min, free_run_ / 2);
        roll_back();
    }
    if (flag_at != no_cycle) {
        pending_atn_flag_ = std::min(pending_atn_flag_, flag_at);
        next_check_ = std::min(next_check_, pending_atn_flag_);
    }
    if (sleeping_ && (!waking_ || wake_time_ > now + 1)) schedule_run(cycle_at_or_after(now));
}

void DriveBoard::fetch_outside_ram() {
    const Cycles c = cpu_.cycles;
    // What follows acts on the bus or looks at it: at its own time.
    if (time_of(c) > bus_->now()) {
        schedule_run(c);
        return;
    }
    switch (cpu_.pc) {
        case rom::irq_handler:
            interrupt_entry();
            return;
        case rom::code_return:
            end_code(CodeEnd::returned);
            return;
        case rom::reset_entry:
            // The ROM's reset: RAM cleared, the chips reset, the DOS anew.
            end_code(CodeEnd::reset);
            return;
        default:
            break;
    }
    if (cpu_.pc >= rom_base) {
        halt(
            address_text("drive code at $%04X went to $%04X, in the drive's ROM, which the "
                         "simulated drive does not have: it has stopped",
                         last_pc_, cpu_.pc));
    } else {
        halt(
            address_text("drive code at $%04X went to $%04X, where the drive has no memory: "
                         "the simulated drive has stopped",
                         last_pc_, cpu_.pc));
    }
}

void DriveBoard::end_code(CodeEnd how) {
    const Nanos now = bus_->now();
    CodeHost& host = *host_;
    const bool atn = ram_[ram::atn_pending] != 0 || (via1_.flags(cpu_.cycles) & via_irq::ca1) ||
                     pending_atn_flag_ != no_cycle;
    stop();
    if (how == CodeEnd::lost) {
        host.code_ended(how, false);
        return;
    }
    // The motor goes back to the DOS model: it runs on as the job loop
    // would have let it (choice: a motor the code switched on itself, the
    // whole run-on).
    if (jobs_.motor && jobs_.run_on == 0) jobs_.run_on = firmware::run_on_passes;
    if (jobs_.motor)
        mechanics_.release_motor(now, now + Nanos(jobs_.run_on) * disk_timing::job_interrupt);
    else
        mechanics_.drive_motor(now, false);
    if (how == CodeEnd::reset) {
        power_on();
        if (reset_observer_) reset_observer_(now);
        host.code_ended(how, false);
        return;
    }
    if (return_observer_) return_observer_(now);
    host.code_ended(how, atn);
}

void DriveBoard::halt(const std::string& reason) {
    stop_reason_ = reason;
    if (stop_observer_) stop_observer_(reason);
    end_code(CodeEnd::lost);
}

std::uint8_t DriveBoard::peek(std::uint16_t address) const {
    if (address < ram_size) return ram_[address];
    if (address >= via1_base && address < via2_base)
        return via1_.peek(address & 0x0F, cpu_.cycles, bus_ && host_ ? via1_pins() : 0);
    if (address >= via2_base && address < 0x2000)
        return via2_.peek(address & 0x0F, cpu_.cycles, via2_pins_now(), last_byte_);
    if (address >= rom_base) return rom_byte(address);
    return 0;
}

const TrackSurface& DriveBoard::track_surface(int track) {
    const std::size_t i = std::size_t(std::clamp(track, 0, 42));
    auto& t = tracks_[i];
    if (!track_checked_[i]) {
        const std::uint64_t key = track_key(track);
        if (t && key != track_key_[i]) t.reset();
        track_key_[i] = key;
        track_checked_[i] = true;
    }
    if (!t) t = std::make_unique<TrackSurface>(image_, track, disk_id1(), disk_id2(), look_);
    return *t;
}

void DriveBoard::redraw_track(int track) {
    const std::size_t i = std::size_t(std::clamp(track, 0, 42));
    // In place: the cursor and a checkpoint keep pointing at the track,
    // whose events lie where they did (a write changes bytes, not the
    // layout).
    TrackSurface* t = tracks_[i].get();
    if (!t) return;
    *t = TrackSurface(image_, track, disk_id1(), disk_id2(), look_);
    track_key_[i] = track_key(track);
    track_checked_[i] = true;
    // A damaged block written anew may change the count of its events.
    if (surface_ == t) surface_changed(cpu_.cycles);
    if (checkpoint_.surface == t)
        checkpoint_.surface_next = std::min(checkpoint_.surface_next, t->events().size() - 1);
}

// A hash of what a track is drawn from: the disk's ID, every sector's
// bytes and how it shows (and a checksum error's bytes as read).
std::uint64_t DriveBoard::track_key(int track) const {
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
    mix(disk_id1());
    mix(disk_id2());
    if (track < 1 || track > image_.tracks()) return h;
    for (int s = 0; s < D64Image::sectors_in_track(track); ++s) {
        const std::uint8_t code = look_.code ? look_.code(track, s) : image_.error_byte(track, s);
        mix(code);
        const auto data =
            code == 0x05 && look_.data ? look_.data(track, s, code) : image_.sector(track, s);
        for (std::uint8_t b : data) mix(b);
    }
    return h;
}

std::uint8_t DriveBoard::disk_id1() const {
    if (header_id_held_) return header_id_[0];
    return image_.has_sector(18, 0) ? image_.sector(18, 0)[0xA2] : 0;
}

std::uint8_t DriveBoard::disk_id2() const {
    if (header_id_held_) return header_id_[1];
    return image_.has_sector(18, 0) ? image_.sector(18, 0)[0xA3] : 0;
}

}  // namespace sim::board
