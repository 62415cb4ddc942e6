// The block commands that write: U2 and B-W write a "#" channel's buffer
// to a sector; B-A and B-F mark a block used or free in the BAM.
#include "drive/cbmdos/dos1541.h"
#include "drive/cbmdos/params.h"

namespace sim {

namespace {

// Measured: a B-A or B-F that writes nothing takes about 35 ms.
constexpr Nanos bam_command_time = 35_ms;

bool block_on_disk(int track, int sector) {
    // The block commands reach tracks 1-35 only, whatever the image holds.
    return track >= 1 && track <= 35 && sector < D64Image::sectors_in_track(track);
}

}  // namespace

Nanos Dos1541::block_write(std::string_view cmd, bool counted, Nanos now) {
    const auto p = parse_block_params(cmd);
    if (!p) {
        status_.set(DosCode::syntax_error);
        return 0;
    }
    const int drive = p->values[1], track = p->values[2], sector = p->values[3];
    Channel* ch = block_channel(p->values[0]);
    if (!ch) return 0;
    if (!block_on_disk(track, sector)) {
        status_.set(DosCode::illegal_track_sector, track, sector);
        return 0;
    }
    if (drive != 0) {
        // Inferred, as for a read: the job for drive 1 fails at once.
        status_.set(DosCode::drive_not_ready, track, sector);
        return disk_.mechanics().run_job(now, track, sector, 17, JobTry::no_drive);
    }
    Buffer& buf = buffers_[std::size_t(ch->buffer)];
    // Measured: B-W first puts the count of bytes written (pointer - 1, and
    // 1 for a pointer of 0 or 1) into byte 0; U2 writes the buffer as it is.
    if (counted) buf[0] = std::uint8_t(ch->pointer <= 1 ? 1 : ch->pointer - 1);
    JobRun run(now);
    write_block(run, {track, sector}, buf);
    return finish_command(run);
}

Nanos Dos1541::block_allocate(std::string_view cmd, bool allocate, Nanos now) {
    const auto p = parse_block_params(cmd);
    if (!p) {
        status_.set(DosCode::syntax_error);
        return 0;
    }
    const int drive = p->values[0], track = p->values[1], sector = p->values[2];
    if (!block_on_disk(track, sector)) {
        status_.set(DosCode::illegal_track_sector, track, sector);
        return 0;
    }
    if (drive != 0) {
        status_.set(DosCode::drive_not_ready);
        return 0;
    }
    JobRun run(now);
    if (!bam_for_writing(run)) return finish_command(run);
    run.at += bam_command_time;
    if (!allocate) {
        // Freeing a free block changes nothing.
        if (!bam_->is_free(track, sector)) bam_->release(track, sector);
        return run.busy();
    }
    if (!bam_->is_free(track, sector)) {
        // Measured: the answer names the next free block (00,00: none).
        const auto next = next_free_after(*bam_, {track, sector});
        status_.set(DosCode::no_block, next ? next->track : 0, next ? next->sector : 0);
        return run.busy();
    }
    // Measured: a track that enters the BAM's cache has the BAM written at
    // once, the cached tracks zero.
    if (bam_->allocate(track, sector)) write_bam(run);
    return finish_command(run);
}

}  // namespace sim
