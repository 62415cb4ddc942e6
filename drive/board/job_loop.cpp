// The firmware's interrupt, modelled since there is no ROM: the ATN flag
// ($7C) and the job loop (VIA2 timer 1, every 15 ms), which serves the job
// queue in RAM ($00-$04 codes, $06+2n track and sector) from the disk under
// the head, with the times drive-code measurements give (firmware_timing.h).
//
// A pass of the job loop, in order:
// - no job: the motor's run-on counts down; an idle pass.
// - jobs for drive 1 fail with $0F at once.
// - the motor off: it starts, and 60 passes of spin-up follow.
// - a head move in progress: one half-step a pass, then 5 passes settling.
// - jobs on the track the firmware believes the head is on ($22) first;
//   else the head goes to the track of the lowest-numbered pending slot.
// - on arrival (or the first time after the DOS had not read the disk) one
//   pass reads a header and checks its checksum ($09) and ID against
//   $12/$13 ($0B); a seek takes the ID instead.
// - then every pass reads the next header that passes and takes the job
//   whose sector lies nearest past it inside the window of 2-7 sectors:
//   it waits for that sector, reads its data, decodes 25.5 ms and stores
//   the result; otherwise the pass ends after the header. A write writes
//   the buffer as the data block, takes 27.3 ms back to binary, turns into
//   the verify of the sector and reads on; a verify compares as the block
//   passes.
// A sector's result is its read code (set_read_code; the image's error
// byte by default), with the time its kind of failure takes.
#include <algorithm>
#include <cstdio>

#include "drive/board/drive_board.h"
#include "drive/board/firmware_timing.h"
#include "drive/board/gcr.h"

namespace sim::board {

using namespace firmware;

namespace {

constexpr std::uint8_t job_read = 0x80, job_write = 0x90, job_verify = 0xA0, job_seek = 0xB0,
                       job_bump = 0xC0;

bool is_sector_job(std::uint8_t code) {
    const std::uint8_t kind = code & 0xF0;
    return kind == job_read || kind == job_write || kind == job_verify;
}

// The codes a read fails with (as the DOS model's reads do); any other
// error byte concerns writing, and the sector reads well.
std::uint8_t read_result(std::uint8_t code) {
    return read_fails(code) ? code : 0x01;
}

}  // namespace

void DriveBoard::write_drive_port(Nanos t) {
    const std::uint8_t keep = via2_.orb() & 0x98;  // the LED and the inputs
    const std::uint8_t density = zone_of(std::clamp(int(ram_[ram::head_track]), 1, 42)).density;
    const std::uint8_t value =
        std::uint8_t(keep | stepper_phase_ | (jobs_.motor ? 0x04 : 0x00) | density);
    via2_.write(via_reg::orb, value, std::max(cpu_.cycles, cycle_at_or_after(t)));
}

void DriveBoard::interrupt_entry() {
    mark_dirty();  // the handler writes RAM
    const Cycles c = cpu_.cycles;
    const Nanos t = time_of(c);
    if (c >= pending_atn_flag_) {
        via1_.ca1_pulse(pending_atn_flag_, 0xFF);
        pending_atn_flag_ = no_cycle;
    }
    // The handler's pushes below the CPU's own: A, X, Y, then its calls'
    // return addresses (the model's own values), as deep as the measured
    // frames go.
    std::uint8_t s = cpu_.s;
    for (std::uint8_t b : {cpu_.a, cpu_.x, cpu_.y}) ram_[0x100 | s--] = b;
    for (int i = 0; i < 5; ++i) {
        ram_[0x100 | s--] = 0xFE;
        ram_[0x100 | s--] = 0x7F;
    }

    const bool atn = (via1_.flags(c) & via_irq::ca1) != 0;
    if (atn) {
        via1_.clear_flags(via_irq::ca1);  // the handler reads $1801
        ram_[ram::atn_pending] = 1;
    }
    Nanos end = t + (atn ? atn_handler : empty_handler);
    if (via2_.flags(c) & via_irq::t1) {
        via2_.clear_flags(via_irq::t1);
        const Pass pass = job_pass(t);
        // The job clock reloaded; SO switched off at the end of the pass.
        via2_.write(via_reg::t1c_h, std::uint8_t(job_clock_latch >> 8),
                    std::max(c, cycle_at_or_after(pass.reload_at)));
        via2_.write(via_reg::pcr, std::uint8_t((via2_.pcr() & 0xF1) | 0x0C),
                    std::max(c, cycle_at_or_after(pass.end)));
        end = pass.end;
    }
    if (!pass_halt_.empty()) {
        const std::string reason = std::move(pass_halt_);
        pass_halt_.clear();
        halt(reason);
        return;
    }
    in_interrupt_ = true;
    interrupt_end_ = end;
    waking_ = true;
    bus_->wake_at(end, this);
}

void DriveBoard::post_result(int slot, std::uint8_t code) {
    posted_[std::size_t(slot)] = code;
    posted_mask_ |= 1u << slot;
}

void DriveBoard::interrupt_return() {
    in_interrupt_ = false;
    // The pass's results are in the job codes by the time it returns.
    for (int slot = 0; slot < ram::job_slots; ++slot)
        if (posted_mask_ & (1u << slot)) ram_[std::size_t(slot)] = posted_[std::size_t(slot)];
    posted_mask_ = 0;
    const Cycles c = cycle_at_or_after(std::int64_t(interrupt_end_));
    // RTI: the status and the return address the CPU pushed.
    std::uint8_t s = cpu_.s;
    const std::uint8_t p = ram_[0x100 | ++s];
    const std::uint8_t low = ram_[0x100 | ++s];
    const std::uint8_t high = ram_[0x100 | ++s];
    cpu_.p = std::uint8_t((p | m6502::flag::U) & ~m6502::flag::B);
    cpu_.pc = std::uint16_t(low | high << 8);
    cpu_.s = s;
    cpu_.cycles = std::max(cpu_.cycles, c);
    surface_resume(cpu_.cycles);
    next_check_ = 0;
}

void DriveBoard::surface_resume(Cycles c) {
    surface_catch_up(c);
    if (surface_ != flux_under_head()) surface_changed(c);
    // SO while the handler ran set V in the status that RTI has replaced.
    so_pending_ = false;
}

DriveBoard::Pass DriveBoard::job_pass(Nanos t) {
    const Pass idle{t + idle_pass, t + idle_reload};
    // A bump goes on stepping out, jobs or not.
    if (jobs_.bump_steps > 0) {
        step_head(t);
        return idle;
    }
    unsigned pending = 0;
    for (int slot = 0; slot < ram::job_slots; ++slot)
        if (ram_[std::size_t(slot)] & 0x80) pending |= 1u << slot;
    if (!pending) {
        if (jobs_.motor && jobs_.spin_up == 0 && jobs_.run_on > 0 && --jobs_.run_on == 0) {
            mechanics_.drive_motor(t, false);
            jobs_.motor = false;
            ram_[ram::drive_state] = state_off;
            write_drive_port(t);
        } else if (jobs_.motor && jobs_.spin_up == 0) {
            ram_[ram::drive_state] = state_run_on;
        }
        if (jobs_.spin_up > 0 && --jobs_.spin_up == 0) ram_[ram::drive_state] = state_run_on;
        return idle;
    }
    for (int slot = 0; slot < ram::job_slots; ++slot) {
        if (!(pending & (1u << slot))) continue;
        const std::uint8_t code = ram_[std::size_t(slot)];
        if (code & 0x01) {
            post_result(slot, 0x0F);  // drive 1 has no mechanism
            pending &= ~(1u << slot);
            continue;
        }
        const std::uint8_t kind = code & 0xF0;
        if (!is_sector_job(code) && kind != job_seek && kind != job_bump) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "drive code gave job $%02X in slot %d, which the simulated drive does "
                          "not run: it has stopped",
                          code, slot);
            pass_halt_ = text;
            return idle;
        }
    }
    if (!pending) return idle;
    jobs_.run_on = run_on_passes;
    if (!jobs_.motor) {
        mechanics_.drive_motor(t, true);
        jobs_.motor = true;
        jobs_.spin_up = spin_up_passes;
        ram_[ram::drive_state] = state_spin_up;
        write_drive_port(t);
        return idle;
    }
    if (jobs_.spin_up > 0) {
        if (--jobs_.spin_up == 0) ram_[ram::drive_state] = state_running;
        return idle;
    }
    if (jobs_.steps_left != 0) {
        step_head(t);
        return idle;
    }
    if (jobs_.settle > 0) {
        if (--jobs_.settle == 0) ram_[ram::drive_state] = state_running;
        return idle;
    }
    const int head = ram_[ram::head_track];
    int lowest = -1;
    bool on_track = false;
    for (int slot = 0; slot < ram::job_slots; ++slot) {
        if (!(pending & (1u << slot))) continue;
        if (lowest < 0) lowest = slot;
        if (ram_[ram::job_track + 2 * std::size_t(slot)] == head) on_track = true;
    }
    if (!on_track) {
        // The track of the lowest-numbered pending slot, not the nearest.
        jobs_.move_target = ram_[ram::job_track + 2 * std::size_t(lowest)];
        jobs_.steps_left = 2 * (jobs_.move_target - head);
        step_head(t);
        return idle;
    }
    return serve_on_track(t + job_scan, pending);
}

// One half-step of a head move or a bump, as the firmware counts them (from
// $22); the head itself stops at the ends of its travel.
void DriveBoard::step_head(Nanos t) {
    const int dir = jobs_.bump_steps > 0 ? -1 : (jobs_.steps_left > 0 ? 1 : -1);
    const int half = mechanics_.head_half_track();
    mechanics_.set_head_half_track(std::clamp(half + dir, 2, 84));
    stepper_phase_ = std::uint8_t((stepper_phase_ + dir) & 3);
    ram_[ram::drive_state] = state_stepping;
    if (jobs_.bump_steps > 0) {
        if (--jobs_.bump_steps == 0) {
            ram_[ram::head_track] = 1;
            jobs_.settle = settle_passes;
            jobs_.track_checked = false;
        }
    } else {
        jobs_.steps_left -= dir;
        if (jobs_.steps_left == 0) {
            ram_[ram::head_track] = std::uint8_t(jobs_.move_target);
            jobs_.settle = settle_passes;
            jobs_.track_checked = false;
        }
    }
    write_drive_port(t);
}

std::uint8_t DriveBoard::job_read_code(int track, int sector) {
    if (!image_.has_sector(track, sector)) return 0x02;
    return read_result(read_code_ ? read_code_(track, sector) : image_.error_byte(track, sector));
}

void DriveBoard::record_header(int track, int sector) {
    // $16-$1A: the header as read (ID1, ID2, track, sector, checksum).
    std::uint8_t id1 = disk_id1(), id2 = disk_id2();
    const std::uint8_t code =
        image_.has_sector(track, sector) ? image_.error_byte(track, sector) : 1;
    if (code == 0x0B) {
        id1 = std::uint8_t(~id1);
        id2 = std::uint8_t(~id2);
    }
    const auto header = header_block(track, sector, id1, id2);
    ram_[ram::last_header + 0] = header[5];
    ram_[ram::last_header + 1] = header[4];
    ram_[ram::last_header + 2] = header[3];
    ram_[ram::last_header + 3] = header[2];
    ram_[ram::last_header + 4] = std::uint8_t(code == 0x09 ? ~header[1] : header[1]);
}

void DriveBoard::fail_first_job(unsigned pending, std::uint8_t code) {
    const int head = ram_[ram::head_track];
    for (int slot = 0; slot < ram::job_slots; ++slot) {
        if ((pending & (1u << slot)) && ram_[ram::job_track + 2 * std::size_t(slot)] == head) {
            post_result(slot, code);
            return;
        }
    }
}

DriveBoard::Pass DriveBoard::serve_on_track(Nanos t, unsigned pending) {
    const int head = ram_[ram::head_track];
    auto on_this_track = [&](int slot, std::uint8_t kind) {
        return (pending & (1u << slot)) && (ram_[std::size_t(slot)] & 0xF0) == kind &&
               ram_[ram::job_track + 2 * std::size_t(slot)] == head;
    };
    // A bump returns at once, then steps the head out to its stop.
    for (int slot = 0; slot < ram::job_slots; ++slot) {
        if (!on_this_track(slot, job_bump)) continue;
        post_result(slot, 0x01);
        jobs_.bump_steps = bump_half_steps;
        return {t + header_pass_tail, t + header_pass_tail};
    }
    const HeaderSeen seen = next_header(t);
    if (seen.sector < 0) {
        // Nothing to read: no sync within 20 ms, or syncs without a header.
        const Nanos searched = nth_sync_after(t, header_search_syncs);
        const bool no_sync = searched == never;
        const Nanos end = no_sync ? t + sync_timeout : searched;
        fail_first_job(pending, no_sync ? 0x03 : 0x02);
        return {end + header_pass_tail, end + header_pass_tail};
    }
    const int track = mechanics_.head_half_track() / 2;
    record_header(track, seen.sector);
    const std::uint8_t header_code = image_.error_byte(track, seen.sector);
    const Pass after_header{seen.end + header_pass_tail, seen.end + header_pass_tail};
    // Seeks take the ID of the header they read.
    bool seek_done = false;
    for (int slot = 0; slot < ram::job_slots; ++slot) {
        if (!on_this_track(slot, job_seek)) continue;
        if (header_code == 0x09) {
            post_result(slot, 0x09);
        } else {
            ram_[ram::disk_id] = ram_[ram::last_header];
            ram_[ram::disk_id + 1] = ram_[ram::last_header + 1];
            post_result(slot, 0x01);
        }
        pending &= ~(1u << slot);
        seek_done = true;
    }
    if (!jobs_.track_checked) {
        if (header_code == 0x09) {
            fail_first_job(pending, 0x09);
        } else if (ram_[ram::disk_id] != ram_[ram::last_header] ||
                   ram_[ram::disk_id + 1] != ram_[ram::last_header + 1]) {
            fail_first_job(pending, 0x0B);
        } else {
            jobs_.track_checked = true;
        }
        return after_header;
    }
    if (seek_done) return after_header;
    // A write turns into its verify and the loop reads the next header for
    // the jobs left, in the same pass.
    for (HeaderSeen at = seen;;) {
        const int slot = job_for_window(pending, at.sector, zone_of(track).sectors);
        if (slot < 0) return {at.end + header_pass_tail, at.end + header_pass_tail};
        const JobEnd end = sector_job(at.end, slot);
        if (!end.looks_on) return {end.at, end.at};
        at = next_header(end.at);
        if (at.sector < 0) return {end.at + header_pass_tail, end.at + header_pass_tail};
        record_header(track, at.sector);
    }
}

int DriveBoard::job_for_window(unsigned pending, int header_sector, int sectors) const {
    const int head = ram_[ram::head_track];
    int best = -1, best_distance = 0;
    for (int slot = 0; slot < ram::job_slots; ++slot) {
        if (!(pending & (1u << slot)) || !is_sector_job(ram_[std::size_t(slot)])) continue;
        if (ram_[ram::job_track + 2 * std::size_t(slot)] != head) continue;
        const int sector = ram_[ram::job_track + 2 * std::size_t(slot) + 1];
        int distance;
        int last = window_last;
        if (sector < sectors) {
            distance = (sector - header_sector + sectors) % sectors;
        } else {
            distance = sector - header_sector;
            last = window_last_past_the_end;
        }
        if (distance < window_first || distance > last) continue;
        if (best < 0 || distance < best_distance) {
            best = slot;
            best_distance = distance;
        }
    }
    return best;
}

// The job in `slot`, taken after the header that passed at `t`: its
// result stored, the buffer filled (a read) or written out (a write).
DriveBoard::JobEnd DriveBoard::sector_job(Nanos t, int slot) {
    const int wanted_track = ram_[ram::job_track + 2 * std::size_t(slot)];
    const int sector = ram_[ram::job_track + 2 * std::size_t(slot) + 1];
    const std::uint8_t kind = ram_[std::size_t(slot)] & 0xF0;
    const TrackSurface* s = flux_under_head();
    const int track = s->track();
    auto finish = [&](Nanos end, std::uint8_t result) {
        post_result(slot, result);
        return JobEnd{end + result_to_return};
    };
    // The firmware's write looks at the tab before anything else.
    if (kind == job_write && write_protected_) return finish(t, 0x08);
    auto search_fails = [&] {
        const Nanos searched = nth_sync_after(t, header_search_syncs);
        return finish(searched == never ? t + sync_timeout : searched,
                      searched == never ? 0x03 : 0x02);
    };
    // The header looked for carries the wanted track and sector.
    if (track != wanted_track || sector >= int(s->sectors().size())) return search_fails();
    const SectorPlace& place = s->sectors()[std::size_t(sector)];
    const Nanos header_read = next_pass(t, track, place.header_end);
    const Nanos data_read = header_read + (place.data_end - place.header_end);
    // A write and a verify find the sector's header as a read does, and do
    // not read its data block.
    const std::uint8_t code = kind == job_read ? job_read_code(track, sector)
                                               : read_result(image_.error_byte(track, sector));
    switch (code) {
        case 0x02:
            return search_fails();
        case 0x03:
            return finish(t + sync_timeout, 0x03);
        case 0x0F:
            return finish(t, 0x0F);
        case 0x09:
        case 0x0B:
            record_header(track, sector);
            return finish(header_read, code);
        default:
            break;
    }
    record_header(track, sector);
    if (ram_[ram::disk_id] != disk_id1() || ram_[ram::disk_id + 1] != disk_id2())
        return finish(header_read, 0x0B);
    const std::size_t buffer = buffer_address(slot);
    const std::span<std::uint8_t, 256> data(ram_.data() + buffer, 256);
    if (kind != job_read) {
        // A write and a verify encode the buffer first: the block's first
        // 69 GCR bytes stay in the overflow area, the rest goes back to
        // binary.
        std::vector<std::uint8_t> gcr;
        gcr_encode(data_block(data), gcr);
        std::copy_n(gcr.begin(), 0x200 - (ram::gcr_overflow + 1),
                    ram_.begin() + ram::gcr_overflow + 1);
    }
    if (kind == job_write) {
        if (!sector_writer_) {
            pass_halt_ =
                "drive code gave a write job, and the simulated drive has no disk to write it "
                "to: it has stopped";
            return finish(header_read, 0x08);
        }
        // The data block written anew behind the header; the buffer back in
        // binary 27.3 ms on, when the job turns into the verify of what it
        // wrote ($90 to $A0), taken on a later pass.
        if (track == 18 && sector == 0 && !header_id_held_) {
            header_id_ = {disk_id1(), disk_id2()};
            header_id_held_ = true;
        }
        sector_writer_(data_read, track, sector, data);
        redraw_track(track);
        ram_[std::size_t(slot)] = std::uint8_t(ram_[std::size_t(slot)] ^ (job_write ^ job_verify));
        return {data_read + write_decode, true};
    }
    if (kind == job_verify) {
        // The block compared with the buffer as it passes, its ID and
        // checksum too: a damaged block differs.
        const auto on_disk = image_.sector(track, sector);
        const bool same = std::equal(on_disk.begin(), on_disk.end(), data.begin()) &&
                          !read_fails(image_.error_byte(track, sector)) &&
                          image_.error_byte(track, sector) != 0x07;
        return finish(data_read + verify_tail, same ? 0x01 : 0x07);
    }
    const auto on_disk =
        look_.data ? look_.data(track, sector, code) : image_.sector(track, sector);
    // A read leaves the data in the buffer, a bad one too, and the last GCR
    // bytes of the block in the overflow area.
    std::copy(on_disk.begin(), on_disk.end(), data.begin());
    const auto& bytes = s->bytes();
    const std::size_t block_end = std::size_t(place.data_end / s->zone().byte_time);
    constexpr std::size_t overflow = 0x200 - ram::gcr_overflow;
    for (std::size_t i = 0; i < overflow; ++i)
        ram_[ram::gcr_overflow + i] = bytes[(block_end - overflow + 1 + i) % bytes.size()];
    return finish(data_read + decode, code);
}

}  // namespace sim::board
