// The DOS follows sector links without any memory of where it has been, so
// a chain that loops is followed for ever. Where each lap sends something
// (a file, a directory with entries) the drive just keeps sending; where a
// lap gives nothing (a directory with no entry to list, a search for a name
// that is not there) the DOS never returns to the bus: it is lost until
// reset. This is the one place that tells the two apart.
#pragma once

#include <bitset>

#include "drive/disk/d64_image.h"

namespace sim {

class ChainLoopWatch {
  public:
    // The walk is about to read track/sector. True if it read that sector
    // before and nothing came of any sector since: from here on the walk
    // repeats itself and never produces anything.
    bool fruitless_lap(int track, int sector) {
        const std::size_t i = index(track, sector);
        if (seen_.test(i)) return true;
        seen_.set(i);
        return false;
    }
    // Something was sent or found: a lap through here is not fruitless.
    void produced() { seen_.reset(); }

  private:
    // Links reach tracks 0-255 and sectors 0-255, but only sectors the disk
    // has can be read without an error that ends the walk.
    static constexpr int max_sectors = 21;
    static std::size_t index(int track, int sector) {
        return std::size_t(track % 256) * max_sectors + std::size_t(sector % max_sectors);
    }
    std::bitset<256 * max_sectors> seen_;
};

}  // namespace sim
