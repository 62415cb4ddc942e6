// The disk under the head as the board reads it: the events of the track's
// surface (BYTE READY into VIA2's port A latch, its CA1 flag and the CPU's
// SO pin; the sync signal on PB7) at the times the disk's rotation brings
// them, and the geometry the job loop waits on.
#include <algorithm>

#include "drive/board/drive_board.h"

namespace sim::board {

namespace {
constexpr std::int64_t revolution = std::int64_t(disk_timing::revolution);
}  // namespace

std::uint8_t DriveBoard::via2_pins_now() const {
    return std::uint8_t((write_protected_ ? 0x00 : 0x10) | (in_sync_ ? 0x00 : 0x80));
}

const TrackSurface* DriveBoard::flux_under_head() {
    const int half = mechanics_.head_half_track();
    if (!jobs_.motor || (half & 1)) return nullptr;
    const int track = half / 2;
    if (track < 1 || track > 42) return nullptr;
    const TrackSurface& s = track_surface(track);
    if (!s.has_flux() || (via2_.port_b_out() & 0x60) != s.zone().density) return nullptr;
    return &s;
}

Nanos DriveBoard::track_offset(Nanos t, int track) const {
    return Nanos((std::int64_t(mechanics_.angle_at(t)) + revolution -
                  std::int64_t(DiskMechanics::sector_zero_angle(track))) %
                 revolution);
}

Nanos DriveBoard::next_pass(Nanos t, int track, Nanos offset) const {
    const std::int64_t now = std::int64_t(track_offset(t, track));
    return t + Nanos((std::int64_t(offset) - now + revolution) % revolution);
}

void DriveBoard::surface_changed(Cycles c) {
    surface_ = flux_under_head();
    next_surface_cycle_ = no_cycle;
    in_sync_ = false;
    if (!surface_) return;
    const auto& events = surface_->events();
    const Nanos t = time_of(c);
    const Nanos offset = track_offset(t, surface_->track());
    surface_origin_ = std::int64_t(t) - std::int64_t(offset);
    surface_next_ = surface_->first_event_from(offset);
    // The sync signal as the last sync event before now left it.
    for (std::size_t i = 1; i <= events.size(); ++i) {
        const SurfaceEvent& e = events[(surface_next_ + events.size() - i) % events.size()];
        if (e.kind == SurfaceEvent::Kind::byte_ready) continue;
        in_sync_ = e.kind == SurfaceEvent::Kind::sync_start;
        break;
    }
    if (surface_next_ == events.size()) {
        surface_next_ = 0;
        surface_origin_ += revolution;
    }
    next_surface_cycle_ =
        cycle_at_or_after(surface_origin_ + std::int64_t(events[surface_next_].at));
}

void DriveBoard::surface_catch_up(Cycles c) {
    if (!surface_) {
        next_surface_cycle_ = no_cycle;
        return;
    }
    const auto& events = surface_->events();
    const std::int64_t t = std::int64_t(time_of(c));
    if (t - (surface_origin_ + std::int64_t(events[surface_next_].at)) > revolution) {
        // Not looked at for a revolution or more (an interrupt pass): bytes
        // have come, the last of them is in the latch.
        surface_changed(c);
        for (std::size_t i = 1; i <= events.size(); ++i) {
            const SurfaceEvent& e = events[(surface_next_ + events.size() - i) % events.size()];
            if (e.kind != SurfaceEvent::Kind::byte_ready) continue;
            last_byte_ = e.value;
            break;
        }
        via2_.ca1_pulse(c, last_byte_);
        return;
    }
    const bool so_enabled = (via2_.pcr() & 0x0E) == 0x0E;
    for (;;) {
        const SurfaceEvent& e = events[surface_next_];
        const std::int64_t at = surface_origin_ + std::int64_t(e.at);
        if (at > t) break;
        switch (e.kind) {
            case SurfaceEvent::Kind::byte_ready:
                last_byte_ = e.value;
                via2_.ca1_pulse(cycle_at_or_after(at), e.value);
                if (so_enabled) so_pending_ = true;
                break;
            case SurfaceEvent::Kind::sync_start:
                in_sync_ = true;
                break;
            case SurfaceEvent::Kind::sync_end:
                in_sync_ = false;
                break;
        }
        if (++surface_next_ == events.size()) {
            surface_next_ = 0;
            surface_origin_ += revolution;
        }
    }
    next_surface_cycle_ =
        cycle_at_or_after(surface_origin_ + std::int64_t(events[surface_next_].at));
}

DriveBoard::HeaderSeen DriveBoard::next_header(Nanos t) {
    const TrackSurface* s = flux_under_head();
    HeaderSeen seen;
    if (!s) return seen;
    const Nanos byte = s->zone().byte_time;
    Nanos best = never;
    for (int sector = 0; sector < int(s->sectors().size()); ++sector) {
        const SectorPlace& p = s->sectors()[std::size_t(sector)];
        if (!p.header_visible) continue;
        // The sync wait sees a sync it starts in, up to its last byte.
        const Nanos last_chance = p.header_sync + 4 * byte;
        const Nanos read = next_pass(t, s->track(), last_chance) + (p.header_end - last_chance);
        if (read < best) {
            best = read;
            seen.sector = sector;
        }
    }
    seen.end = best;
    return seen;
}

Nanos DriveBoard::nth_sync_after(Nanos t, int n) {
    const TrackSurface* s = flux_under_head();
    if (!s) return never;
    const auto& events = s->events();
    const auto syncs = std::count_if(events.begin(), events.end(), [](const SurfaceEvent& e) {
        return e.kind == SurfaceEvent::Kind::sync_start;
    });
    if (syncs == 0) return never;
    const Nanos offset = track_offset(t, s->track());
    std::size_t i = s->first_event_from(offset);
    std::int64_t base = std::int64_t(t) - std::int64_t(offset);
    for (int seen = 0;;) {
        if (i == events.size()) {
            i = 0;
            base += revolution;
        }
        if (events[i].kind == SurfaceEvent::Kind::sync_start && ++seen == n)
            return Nanos(base + std::int64_t(events[i].at));
        ++i;
    }
}

}  // namespace sim::board
