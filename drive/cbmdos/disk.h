// The DOS's view of the disk: read or write a sector by track and sector,
// getting the bytes or the error the controller reports, and the time it
// took; format the whole disk. The controller works through the jobs it is
// handed one after the other: a job handed over while another still runs
// starts when that one ends (the DOS hands a file's blocks over and goes on
// taking bytes from the bus).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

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

struct JobResult {
    DosError error;
    Nanos busy = 0;  // from the hand-over to the job's end
};

// One job as the controller did it, for a trace of what a command did.
struct JobRecord {
    char kind;  // 'R' read, 'W' write (and its verify), 'F' format
    int track, sector;
    Nanos done;  // when it ended
    bool operator==(const JobRecord&) const = default;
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
    // How one read of a sector comes out, as a controller job code (one
    // that is no read error reads as good; 0 for a sector the disk does not
    // have): its error byte, or $05 while a weak sector still fails. Asked
    // once for every read, by the DOS's jobs and by the job queue of code in
    // the drive; next_read_code tells it without counting a read.
    std::uint8_t read_code(int track, int sector);
    std::uint8_t next_read_code(int track, int sector) const;
    // The bytes a read with that code leaves in the buffer.
    std::span<const std::uint8_t, sector_size> data_as_read(int track, int sector,
                                                            std::uint8_t code);

    // A write job: the sector written, then (verify) read back on its next
    // pass as the DOS always asks. The one job that block writes, file
    // blocks, the directory and the BAM all go through, and that a job
    // queue's write of one sector can call. The bytes are on the disk from
    // the moment the write itself is done.
    // `tries` as for a read.
    JobResult write(Nanos now, int track, int sector,
                    std::span<const std::uint8_t, sector_size> data, bool verify = true,
                    int tries = disk_timing::failing_job_tries);

    // A sector the job queue of code in the drive writes at `at` (the board
    // times the job): on the disk at once, as a write job leaves it.
    void put_sector(Nanos at, int track, int sector,
                    std::span<const std::uint8_t, sector_size> data);

    // The format job: every sector of tracks 1-35 written afresh (the
    // drive's own fill pattern), track after track; the head ends on 35.
    JobResult format(Nanos now);

    // The write-protect tab: covered, every write job fails.
    void set_write_protected(bool covered) { write_protected_ = covered; }
    bool write_protected() const { return write_protected_; }

    // Every job from now on is added to `log` (null: none).
    void trace_jobs(std::vector<JobRecord>* log) { log_ = log; }

    // Writes done by `now` reach the image.
    void settle(Nanos now);
    // The drive stops at `now` (power lost, reset): what the controller
    // has not written by then is never written.
    void halt(Nanos now);

    // The disk as written so far (settle() first for a later moment).
    const D64Image& image() const { return image_; }
    DiskMechanics& mechanics() { return mechanics_; }

  private:
    // A data checksum error: the sector's bytes with one bit turned.
    std::span<const std::uint8_t, sector_size> spoilt(int track, int sector);

    // Where a job starts: once the controller has finished the one before.
    Nanos start_at(Nanos now);
    // A write that reaches the disk at `lands_at`; sector -1: the whole
    // track formatted.
    struct PendingWrite {
        Nanos lands_at;
        int track, sector;
        std::array<std::uint8_t, sector_size> data;
        std::uint8_t error_byte;  // the sector's error byte afterwards
    };
    void land(const PendingWrite& w);
    void record(char kind, int track, int sector, Nanos done) {
        if (log_) log_->push_back({kind, track, sector, done});
    }

    D64Image image_;
    DiskMechanics mechanics_;
    std::map<std::size_t, WeakSector> weak_;  // by sector index: failures still to come
    std::array<std::uint8_t, sector_size> spoilt_{};
    bool write_protected_ = false;
    Nanos free_at_ = 0;
    std::vector<PendingWrite> pending_;  // in the order they land
    std::vector<JobRecord>* log_ = nullptr;
};

}  // namespace sim
