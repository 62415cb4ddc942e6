// The DOS's view of the disk: read a sector by track and sector, getting the
// bytes or the read error the controller reports, and the time it took.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "drive/cbmdos/status.h"
#include "drive/disk/d64_image.h"
#include "drive/disk/disk_mechanics.h"

namespace sim {

struct SectorRead {
    DosError error;  // failed(): no data, but for a data checksum error (23)
    Nanos busy = 0;
    // The sector; with error 23 the bytes the drive decoded, slightly
    // spoilt, which it leaves in the buffer.
    std::span<const std::uint8_t, sector_size> data;
};

// A sector of a worn disk that fails its first `failures` reads with a data
// checksum error (23), then reads; `always` never reads.
struct WeakSector {
    int track = 0;
    int sector = 0;
    int failures = 0;
    bool always = false;
};

class DosDisk {
  public:
    explicit DosDisk(D64Image image) : image_(std::move(image)) { mechanics_.power_on(); }

    // A read job as the DOS hands it to the controller. Chain links may
    // point anywhere, so any track/sector is taken: one the disk does not
    // have fails as a header search does.
    // `tries`: the job's tries at a failing sector (the DOS's recovery;
    // a job put in the queue by the PC gets one).
    SectorRead read(Nanos now, int track, int sector, int tries = disk_timing::failing_job_tries);
    void add_weak_sector(const WeakSector& weak);

    const D64Image& image() const { return image_; }
    DiskMechanics& mechanics() { return mechanics_; }

  private:
    // A data checksum error: the sector's bytes with one bit turned.
    std::span<const std::uint8_t, sector_size> spoilt(int track, int sector);

    D64Image image_;
    DiskMechanics mechanics_;
    std::map<std::size_t, WeakSector> weak_;  // by sector index: failures still to come
    std::array<std::uint8_t, sector_size> spoilt_{};
};

}  // namespace sim
