#include "drive/cbmdos/disk.h"

#include <algorithm>

namespace sim {

namespace {

const std::array<std::uint8_t, sector_size> no_data{};

// How the controller's try goes for a sector with this error byte.
JobTry try_for(std::uint8_t error_byte) {
    switch (error_byte) {
        case 0x02:
            return JobTry::no_header;
        case 0x03:
            return JobTry::no_sync;
        case 0x0F:
            return JobTry::no_drive;
        default:
            return JobTry::read;
    }
}

// Does a write to a sector with this error byte fail before it writes? A
// write looks for the sector's header first, so what keeps a header from
// being found or matched fails it as it fails a read. Choice: a damaged
// data block ($04 missing, $05 checksum, $06 decoding) is simply written
// anew.
bool header_fails(std::uint8_t error_byte) {
    return read_fails(error_byte) && (error_byte < 0x04 || error_byte > 0x06);
}

// Tries of a failing job: "no drive" is reported at once.
int tries_for(std::uint8_t error_byte) {
    return error_byte == 0x0F ? 1 : disk_timing::failing_job_tries;
}

// Measured: what a format leaves in every data block, track 1 apart.
constexpr std::uint8_t format_fill = 0x01;
constexpr std::uint8_t format_first_byte = 0x4B;
constexpr std::uint8_t format_first_byte_track1 = 0x00;

}  // namespace

void DosDisk::add_weak_sector(const WeakSector& weak) {
    if (image_.has_sector(weak.track, weak.sector))
        weak_[D64Image::sector_index(weak.track, weak.sector)] = weak;
}

// Choice: one bit of one byte, the same for every read of the sector, so
// that the bytes are nearly right (as a real drive's usually are) and the
// checksum cannot match. Which byte depends on the place only.
std::uint8_t DosDisk::next_read_code(int track, int sector) const {
    if (!image_.has_sector(track, sector)) return 0;
    const std::uint8_t code = image_.error_byte(track, sector);
    if (read_fails(code)) return code;
    const auto weak = weak_.find(D64Image::sector_index(track, sector));
    const bool fails = weak != weak_.end() && (weak->second.always || weak->second.failures > 0);
    return fails ? std::uint8_t(0x05) : code;
}

std::uint8_t DosDisk::read_code(int track, int sector) {
    const std::uint8_t code = next_read_code(track, sector);
    if (code == 0x05 && image_.has_sector(track, sector) &&
        !read_fails(image_.error_byte(track, sector))) {
        auto weak = weak_.find(D64Image::sector_index(track, sector));
        if (!weak->second.always) weak->second.failures--;
    }
    return code;
}

std::span<const std::uint8_t, sector_size> DosDisk::data_as_read(int track, int sector,
                                                                 std::uint8_t code) {
    return code == 0x05 ? spoilt(track, sector) : image_.sector(track, sector);
}

std::span<const std::uint8_t, sector_size> DosDisk::spoilt(int track, int sector) {
    const auto data = image_.sector(track, sector);
    std::copy(data.begin(), data.end(), spoilt_.begin());
    const std::size_t at = std::size_t(track * 37 + sector * 11) % sector_size;
    spoilt_[at] = std::uint8_t(spoilt_[at] ^ (1u << ((track + sector) % 8)));
    return spoilt_;
}

Nanos DosDisk::start_at(Nanos now) {
    const Nanos start = std::max(now, free_at_);
    settle(start);
    return start;
}

SectorRead DosDisk::read(Nanos now, int track, int sector, int tries) {
    const Nanos start = start_at(now);
    const int on_track = D64Image::sectors_in_track(track);
    SectorRead r{{}, 0, no_data};
    Nanos end;
    const std::uint8_t code = read_code(track, sector);
    if (track > image_.tracks() && track <= 42 && sector < on_track) {
        // Past the tracks the disk was formatted with there is nothing on
        // the surface: no sync (measured: a job on track 40 of a 35-track
        // disk ends with $03).
        r.error = {DosCode::read_error_sync, track, sector};
        end = start + mechanics_.run_job(start, track, sector, on_track, JobTry::no_sync, tries);
    } else if (!image_.has_sector(track, sector)) {
        // The head goes there and finds no such header, try after try.
        r.error = {DosCode::read_error_header, track, sector};
        end = start + mechanics_.run_job(start, track, sector, on_track ? on_track : 17,
                                         JobTry::no_header, tries);
    } else if (!read_fails(code)) {
        end = start + mechanics_.run_job(start, track, sector, on_track, JobTry::read);
        r.data = image_.sector(track, sector);
    } else {
        r.error = {dos_code_for_job(code), track, sector};
        // "No drive" is not retried: the controller reports it at once.
        end = start + mechanics_.run_job(start, track, sector, on_track, try_for(code),
                                         code == 0x0F ? 1 : tries);
        // The data block came, and was decoded into the buffer, before its
        // checksum failed.
        if (code == 0x05) r.data = spoilt(track, sector);
    }
    free_at_ = end;
    r.busy = end - now;
    record('R', track, sector, end);
    return r;
}

JobResult DosDisk::write(Nanos now, int track, int sector,
                         std::span<const std::uint8_t, sector_size> data, bool verify, int tries) {
    const Nanos start = start_at(now);
    const int on_track = D64Image::sectors_in_track(track);
    JobResult r;
    Nanos end;
    const std::uint8_t code =
        image_.has_sector(track, sector) ? image_.error_byte(track, sector) : std::uint8_t(0x02);
    if (!image_.has_sector(track, sector) || header_fails(code)) {
        r.error = {dos_code_for_job(code), track, sector};
        end = start + mechanics_.run_job(start, track, sector, on_track ? on_track : 17,
                                         try_for(code), std::min(tries, tries_for(code)));
    } else if (write_protected_ || code == 0x08) {
        // Measured: the job is tried and fails with the target's T/S.
        r.error = {DosCode::write_protect_on, track, sector};
        end = start + mechanics_.run_job(start, track, sector, on_track, JobTry::write_protected);
    } else {
        const Nanos written =
            start + mechanics_.run_job(start, track, sector, on_track, JobTry::write);
        PendingWrite w{written, track, sector, {}, code == 0x07 ? code : sector_ok};
        std::copy(data.begin(), data.end(), w.data.begin());
        pending_.push_back(w);
        end = written;
        if (verify) {
            // Choice: a sector marked as failing its verify ($07) fails it
            // again, its bytes written.
            end += mechanics_.run_verify(written);
            if (code == 0x07) r.error = {DosCode::write_error_verify, track, sector};
        }
    }
    free_at_ = end;
    r.busy = end - now;
    record('W', track, sector, end);
    return r;
}

void DosDisk::put_sector(Nanos at, int track, int sector,
                         std::span<const std::uint8_t, sector_size> data) {
    settle(at);
    const std::uint8_t code = image_.error_byte(track, sector);
    PendingWrite w{at, track, sector, {}, code == 0x07 ? code : sector_ok};
    std::copy(data.begin(), data.end(), w.data.begin());
    land(w);
    record('W', track, sector, at);
}

JobResult DosDisk::format(Nanos now) {
    const Nanos start = start_at(now);
    JobResult r;
    if (write_protected_) {
        // Measured: a covered tab makes the format fail with a read error.
        r.error = {DosCode::read_error_sync, 0, 0};
        free_at_ = start + mechanics_.run_protected_format(start);
    } else {
        const FormatRun run = mechanics_.run_format(start);
        for (int t = 1; t <= disk_timing::format_tracks; ++t)
            pending_.push_back({run.track_done[std::size_t(t)], t, -1, {}, sector_ok});
        free_at_ = start + run.busy;
    }
    r.busy = free_at_ - now;
    record('F', 0, 0, free_at_);
    return r;
}

void DosDisk::land(const PendingWrite& w) {
    if (w.sector >= 0) {
        const auto s = image_.sector(w.track, w.sector);
        std::copy(w.data.begin(), w.data.end(), s.begin());
        if (image_.has_error_bytes()) image_.set_error_byte(w.track, w.sector, w.error_byte);
        return;
    }
    if (w.track > image_.tracks()) return;
    for (int s = 0; s < D64Image::sectors_in_track(w.track); ++s) {
        const auto d = image_.sector(w.track, s);
        std::fill(d.begin(), d.end(), format_fill);
        d[0] = w.track == 1 ? format_first_byte_track1 : format_first_byte;
        if (image_.has_error_bytes()) image_.set_error_byte(w.track, s, sector_ok);
    }
}

void DosDisk::settle(Nanos now) {
    std::size_t done = 0;
    while (done < pending_.size() && pending_[done].lands_at <= now) land(pending_[done++]);
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(done));
}

void DosDisk::halt(Nanos now) {
    settle(now);
    pending_.clear();
    free_at_ = std::min(free_at_, now);
}

}  // namespace sim
