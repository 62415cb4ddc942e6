// The DOS's view of the disk: read a sector by track and sector, getting the
// bytes or the read error the controller reports, and the time it took.
#pragma once

#include <cstdint>
#include <span>

#include "drive/cbmdos/status.h"
#include "drive/disk/d64_image.h"
#include "drive/disk/disk_mechanics.h"

namespace sim {

struct SectorRead {
    DosError error;  // failed(): no data
    Nanos busy = 0;
    std::span<const std::uint8_t, sector_size> data;
};

class DosDisk {
  public:
    explicit DosDisk(D64Image image) : image_(std::move(image)) { mechanics_.power_on(); }

    // A read job as the DOS hands it to the controller. Chain links may
    // point anywhere, so any track/sector is taken: one the disk does not
    // have fails as a header search does.
    SectorRead read(Nanos now, int track, int sector);
    // How one read of a sector comes out: its error byte (a controller job
    // code; one that is no read error reads as good). Asked once for every
    // read, by the DOS's jobs and by the job queue of code in the drive.
    std::uint8_t read_code(int track, int sector) { return image_.error_byte(track, sector); }

    const D64Image& image() const { return image_; }
    DiskMechanics& mechanics() { return mechanics_; }

  private:
    D64Image image_;
    DiskMechanics mechanics_;
};

}  // namespace sim
