// The BAM as the DOS keeps it in drive RAM: sector 18/0 in a buffer, and
// the live entries (free count and bitmap) of up to two tracks in a cache
// of their own. While a track is in the cache its four bytes in the buffer
// read 00 00 00 00, so a BAM written from the buffer shows that track full:
// a disk left with a file open holds exactly that. A proper write (at a
// CLOSE) writes the live entries; the tracks stay in the cache.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "drive/disk/d64_image.h"

namespace sim {

using Buffer = std::array<std::uint8_t, sector_size>;

// The tracks the BAM's 4-byte entries cover, and the directory's track.
constexpr int bam_first_track = 1;
constexpr int bam_last_track = 35;
constexpr int directory_track = 18;

class DosBam {
  public:
    explicit DosBam(std::span<const std::uint8_t, sector_size> sector);

    // The buffer as drive RAM holds it: the cached tracks' entries zero.
    const Buffer& buffer() const { return buffer_; }
    Buffer& buffer() { return buffer_; }
    // The BAM a proper write writes: the buffer with the cached entries in.
    Buffer live() const;

    static bool covers(int track) { return track >= bam_first_track && track <= bam_last_track; }
    // Live figures (cached entries where a track is cached); tracks the BAM
    // does not cover count as full.
    int free_on_track(int track) const;
    bool is_free(int track, int sector) const;
    // Free blocks on tracks 1-35, the directory track left out.
    int blocks_free() const;

    // Marks a block used (allocate) or free (release). Allocating brings
    // the track into the cache (the oldest of two cached tracks goes back
    // to the buffer); the result says so, and the DOS then writes the
    // buffer. Releasing changes the cache where the track is cached, else
    // the buffer. Either marks the BAM dirty. Blocks outside the BAM are
    // left alone.
    bool allocate(int track, int sector);
    void release(int track, int sector) { set_where_it_is(track, sector, true); }
    // Marks a block used where its entry is now, as release() frees one:
    // for a BAM rebuilt from the directory.
    void mark_used(int track, int sector) { set_where_it_is(track, sector, false); }
    bool in_cache(int track) const;

    bool dirty() const { return dirty_; }
    // A proper write of live() is done: nothing is left to write.
    void written() { dirty_ = false; }
    // The cache forgotten (its changes lost): the buffer, zeros and all, is
    // what the DOS knows.
    void drop_cache() { cache_ = {}; }

    // Every track free but the directory's 18/0 (a fresh bitmap), for a
    // validate to mark what it finds; the header bytes stay.
    void clear_bitmaps();

  private:
    struct Slot {
        int track = 0;  // 0: empty
        std::array<std::uint8_t, 4> entry{};
        unsigned age = 0;  // when it came in
    };
    std::span<std::uint8_t, 4> entry(int track);
    std::span<const std::uint8_t, 4> entry(int track) const;
    const Slot* slot(int track) const;
    Slot* slot(int track) { return const_cast<Slot*>(std::as_const(*this).slot(track)); }
    Slot& bring_in(int track);
    static void mark(std::span<std::uint8_t, 4> e, int sector, bool free);
    // In the cache where the track is cached, else in the buffer.
    void set_where_it_is(int track, int sector, bool free);

    Buffer buffer_{};
    std::array<Slot, 2> cache_{};
    unsigned clock_ = 0;
    bool dirty_ = false;
};

}  // namespace sim
