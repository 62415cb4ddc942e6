/*
 * Keeps each track's entry, a free count and three bitmap bytes, either in the buffer or in a
 * cache slot while the buffer's copy is zeroed. Lookups try the cache first and fall back to the
 * buffer. allocate() pulls a track into the cache, while the other single-block changes edit the
 * entry where it lies. Changes made here leave the BAM dirty until written() is called.
 */
#include "drive/cbmdos/bam.h"

#include <algorithm>
#include <utility>

namespace sim {

DosBam::DosBam(std::span<const std::uint8_t, sector_size> sector) {
    std::copy(sector.begin(), sector.end(), buffer_.begin());
}

// Track 1 starts at byte 4; the sector's first four bytes belong to no entry.
std::span<std::uint8_t, 4> DosBam::entry(int track) {
    return std::span(buffer_).subspan(std::size_t(4 * track)).first<4>();
}

std::span<const std::uint8_t, 4> DosBam::entry(int track) const {
    return std::span(buffer_).subspan(std::size_t(4 * track)).first<4>();
}

const DosBam::Slot* DosBam::slot(int track) const {
    for (const Slot& s : cache_)
        if (s.track == track) return &s;
    return nullptr;
}

bool DosBam::in_cache(int track) const {
    return slot(track) != nullptr;
}

Buffer DosBam::live() const {
    Buffer b = buffer_;
    for (const Slot& s : cache_)
        if (s.track) std::copy(s.entry.begin(), s.entry.end(), b.begin() + 4 * s.track);
    return b;
}

int DosBam::free_on_track(int track) const {
    // Checked before the lookup, since track 0 would match an empty slot.
    if (!covers(track)) return 0;
    const Slot* s = slot(track);
    return s ? s->entry[0] : entry(track)[0];
}

bool DosBam::is_free(int track, int sector) const {
    if (!covers(track) || sector < 0 || sector >= D64Image::sectors_in_track(track)) return false;
    const Slot* s = slot(track);
    const std::uint8_t bits =
        s ? s->entry[std::size_t(1 + sector / 8)] : entry(track)[std::size_t(1 + sector / 8)];
    // A set bit means free: sector 10 is bit 2 of entry byte 2.
    return (bits >> (sector % 8)) & 1;
}

int DosBam::blocks_free() const {
    int total = 0;
    for (int t = bam_first_track; t <= bam_last_track; ++t)
        if (t != directory_track) total += free_on_track(t);
    return total;
}

void DosBam::mark(std::span<std::uint8_t, 4> e, int sector, bool free) {
    std::uint8_t& bits = e[std::size_t(1 + sector / 8)];
    const std::uint8_t bit = std::uint8_t(1u << (sector % 8));
    // The count moves only when the bit flips, so marking a block twice does not count it twice.
    if (bool(bits & bit) == free) return;
    bits ^= bit;
    // A count that disagrees with its bitmap (a damaged BAM) stays a count.
    if (free)
        ++e[0];
    else if (e[0])
        --e[0];
}

// The track must not be cached already, or its zeroed buffer entry would be loaded as a second
// copy.
DosBam::Slot& DosBam::bring_in(int track) {
    // Choice: of two cached tracks, the one that came in first goes back.
    Slot* target = &cache_[0];
    for (Slot& s : cache_) {
        if (!s.track) {
            target = &s;
            break;
        }
        // Age is set on entry, not on use, so a busy track can still be the one put back.
        if (s.age < target->age) target = &s;
    }
    if (target->track) {
        const auto e = entry(target->track);
        std::copy(target->entry.begin(), target->entry.end(), e.begin());
    }
    target->track = track;
    target->age = ++clock_;
    const auto e = entry(track);
    std::copy(e.begin(), e.end(), target->entry.begin());
    std::fill(e.begin(), e.end(), 0);
    return *target;
}

// True only when the track had to be brought in; a block outside the BAM also gives false.
bool DosBam::allocate(int track, int sector) {
    if (!covers(track) || sector < 0 || sector >= D64Image::sectors_in_track(track)) return false;
    Slot* s = slot(track);
    const bool entered = s == nullptr;
    if (entered) s = &bring_in(track);
    mark(s->entry, sector, false);
    dirty_ = true;
    return entered;
}

void DosBam::set_where_it_is(int track, int sector, bool free) {
    if (!covers(track) || sector < 0 || sector >= D64Image::sectors_in_track(track)) return;
    if (Slot* s = slot(track))
        mark(s->entry, sector, free);
    else
        mark(entry(track), sector, free);
    dirty_ = true;
}

void DosBam::clear_bitmaps() {
    // Dropped without writing back, or the old cached entries would hide the fresh ones.
    cache_ = {};
    for (int t = bam_first_track; t <= bam_last_track; ++t) {
        const int n = D64Image::sectors_in_track(t);
        // 21 sectors give 0x1FFFFF, stored low byte first as FF FF 1F.
        const std::uint32_t bits = (1u << n) - 1;
        const auto e = entry(t);
        e[0] = std::uint8_t(n);
        e[1] = std::uint8_t(bits), e[2] = std::uint8_t(bits >> 8), e[3] = std::uint8_t(bits >> 16);
    }
    mark(entry(directory_track), 0, false);
    dirty_ = true;
}

}  // namespace sim
