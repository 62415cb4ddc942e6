/*
 * Picks blocks from the BAM's live figures and marks nothing: until the caller allocates the block
 * it was given, the same question gets the same answer. File and directory searches skip a track
 * whose free count is zero, then let the bitmap decide. An empty result means the search ran out.
 */
#include "drive/cbmdos/allocation.h"

#include <algorithm>

namespace sim {

std::optional<Block> first_file_block(const DosBam& bam) {
    for (int d = 1; d <= directory_track - bam_first_track; ++d) {
        for (const int track : {directory_track - d, directory_track + d}) {
            if (!DosBam::covers(track) || bam.free_on_track(track) == 0) continue;
            for (int s = 0; s < D64Image::sectors_in_track(track); ++s)
                if (bam.is_free(track, s)) return Block{track, s};
        }
    }
    return std::nullopt;
}

// With 21 sectors and interleave 10, sector 10 leads to 20, while sector 15 gives 25, past the
// end, and wraps to 25 - 1 - 21 = 3.
std::optional<int> sector_after(const DosBam& bam, int track, int previous, int interleave) {
    const int n = D64Image::sectors_in_track(track);
    if (n == 0) return std::nullopt;
    int start = previous + interleave;
    if (start >= n) start = std::max(0, previous + interleave - 1 - n);
    // A large interleave can still be past the end here: 0 + 255 leaves 233, which becomes 2 on 21
    // sectors.
    start %= n;
    for (int i = 0; i < n; ++i) {
        const int s = (start + i) % n;
        if (bam.is_free(track, s)) return s;
    }
    return std::nullopt;
}

std::optional<Block> next_file_block(const DosBam& bam, Block previous, int interleave) {
    int track = std::clamp(previous.track, bam_first_track, bam_last_track);
    if (track == directory_track) ++track;
    int sector = previous.sector;
    // A full track (by its count, or a count its bitmap does not bear out)
    // sends the search outwards; each crossing to the other side counts.
    for (int side_changes = 0; side_changes < 3;) {
        if (bam.free_on_track(track) > 0)
            if (const auto s = sector_after(bam, track, sector, interleave))
                return Block{track, *s};
        if (track < directory_track) {
            if (track > bam_first_track) {
                --track;
                continue;
            }
            track = directory_track + 1;
        } else {
            if (track < bam_last_track) {
                ++track;
                continue;
            }
            track = directory_track - 1;
        }
        sector = 0;
        // From track 10 the search covers 10 to 1, 19 to 35, then 17 to 1; the third crossing ends
        // it, so tracks 11 to 17 are reached on the last leg.
        ++side_changes;
    }
    return std::nullopt;
}

std::optional<Block> next_directory_sector(const DosBam& bam, int previous) {
    if (bam.free_on_track(directory_track) == 0) return std::nullopt;
    const auto s = sector_after(bam, directory_track, previous, directory_interleave);
    if (!s) return std::nullopt;
    return Block{directory_track, *s};
}

std::optional<Block> next_free_after(const DosBam& bam, Block block) {
    // Reads only the bitmap, includes the directory track and never wraps to lower tracks.
    for (int t = std::max(block.track, bam_first_track); t <= bam_last_track; ++t)
        for (int s = t == block.track ? block.sector + 1 : 0; s < D64Image::sectors_in_track(t);
             ++s)
            if (bam.is_free(t, s)) return Block{t, s};
    return std::nullopt;
}

}  // namespace sim
