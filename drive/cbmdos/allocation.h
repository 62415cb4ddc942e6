// Where the DOS puts the blocks it allocates: the first block of a file,
// each next one at the interleave, the directory's next sector, and the
// next free block that B-A names.
#pragma once

#include <optional>

#include "drive/cbmdos/bam.h"

namespace sim {

struct Block {
    int track = 0;
    int sector = 0;
    bool operator==(const Block&) const = default;
};

// The interleaves: 10 for files (drive RAM $69, settable), 3 for the
// directory.
constexpr int file_interleave = 10;
constexpr int directory_interleave = 3;

// The first block of a new file: the tracks in the order 17, 19, 16, 20 ...
// 2, 34, 1, 35, the lowest free sector of the first one whose free count is
// not zero. None on a disk with no block free.
std::optional<Block> first_file_block(const DosBam& bam);

// The block after `previous`: on the same track the sector `interleave` on
// (see sector_after); on a full track one track further from the directory
// on the same side, with the same rule; past track 1 on to track 19, past
// track 35 on to track 17, with sector 0 as the one before. None after three
// side changes without a free block.
std::optional<Block> next_file_block(const DosBam& bam, Block previous, int interleave);

// The directory's sector after `previous` on track 18, at interleave 3.
std::optional<Block> next_directory_sector(const DosBam& bam, int previous);

// The first free block after `block`: on its own track, then on the tracks
// above it to 35.
std::optional<Block> next_free_after(const DosBam& bam, Block block);

// On `track`, after sector `previous`: start = previous + interleave if
// that is on the track, else max(0, previous + interleave - 1 - sectors);
// the first free sector at or after start, else the first free one from 0.
std::optional<int> sector_after(const DosBam& bam, int track, int previous, int interleave);

}  // namespace sim
