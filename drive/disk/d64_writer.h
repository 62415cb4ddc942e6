// Makes D64 images as a 1541 would have written them: a formatted disk with
// name and ID, files laid out with the drive's interleave (10 for files, 3 for
// the directory), the BAM kept right. For tests and the built-in demo disk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drive/disk/d64_image.h"

namespace sim {

// Directory type bytes: the type in bits 0-3, locked in bit 6, closed in bit 7.
enum : std::uint8_t {
    file_del = 0x80,
    file_seq = 0x81,
    file_prg = 0x82,
    file_usr = 0x83,
    file_rel = 0x84,
    file_locked = 0x40,
    file_closed = 0x80,
};

// Where a file's first block went.
struct TrackSector {
    int track = 0;
    int sector = 0;
};

class D64Writer {
  public:
    // Names and IDs are bytes as the disk holds them (PETSCII); an ASCII
    // string of capitals and digits is already right. The name is cut to 16
    // bytes, the ID padded or cut to 2.
    explicit D64Writer(std::string_view disk_name, std::string_view id = "00", int tracks = 35);

    // Adds a file: its blocks chained from the track next to the directory
    // outwards, a directory entry with `type` (see file_*), the BAM updated.
    // `blocks` overrides the size written into the entry (e.g. 0 for an
    // unclosed file). Empty data still takes one block, as a save of nothing
    // does. Nothing changes and the result is empty when the disk or the
    // directory is full.
    std::optional<TrackSector> add_file(std::string_view name, std::uint8_t type,
                                        std::span<const std::uint8_t> data,
                                        std::optional<std::uint16_t> blocks = std::nullopt);

    void set_error(int track, int sector, std::uint8_t code) {
        image_.set_error_byte(track, sector, code);
    }

    // Sum of the BAM's free counts, the directory track excluded.
    int blocks_free() const;
    bool is_free(int track, int sector) const;
    // Marks a sector used in the BAM.
    void allocate(int track, int sector);

    const D64Image& image() const { return image_; }
    D64Image& image() { return image_; }

  private:
    std::span<std::uint8_t, sector_size> bam() { return image_.sector(18, 0); }
    std::span<const std::uint8_t, sector_size> bam() const { return image_.sector(18, 0); }
    // The sector `interleave` on from `from` on `track`, the first free one at
    // or after it (wrapping); -1 if the track is full.
    int next_free_sector(int track, int from, int interleave) const;
    int free_on_track(int track) const;
    struct DirSlot {
        int track, sector, entry;
    };
    // A free directory entry, adding a directory sector when all are taken.
    std::optional<DirSlot> directory_slot();

    D64Image image_;
};

}  // namespace sim
