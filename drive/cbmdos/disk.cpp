#include "drive/cbmdos/disk.h"

#include <array>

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

// Does a read of a sector marked with this error byte fail? The write
// errors ($07 verify, $08 write protect, $0A long block) concern writing, so
// a read of such a sector succeeds (choice); $00 and $0C-$0E never occur and
// read as good.
bool read_fails(std::uint8_t error_byte) {
    switch (error_byte) {
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x09:
        case 0x0B:
        case 0x0F:
            return true;
        default:
            return false;
    }
}

}  // namespace

void DosDisk::add_weak_sector(const WeakSector& weak) {
    if (image_.has_sector(weak.track, weak.sector))
        weak_[D64Image::sector_index(weak.track, weak.sector)] = weak;
}

// Choice: one bit of one byte, the same for every read of the sector, so
// that the bytes are nearly right (as a real drive's usually are) and the
// checksum cannot match. Which byte depends on the place only.
std::span<const std::uint8_t, sector_size> DosDisk::spoilt(int track, int sector) {
    const auto data = image_.sector(track, sector);
    std::copy(data.begin(), data.end(), spoilt_.begin());
    const std::size_t at = std::size_t(track * 37 + sector * 11) % sector_size;
    spoilt_[at] = std::uint8_t(spoilt_[at] ^ (1u << ((track + sector) % 8)));
    return spoilt_;
}

SectorRead DosDisk::read(Nanos now, int track, int sector, int tries) {
    const int on_track = D64Image::sectors_in_track(track);
    if (track > image_.tracks() && track <= 42 && sector < on_track) {
        // Past the tracks the disk was formatted with there is nothing on
        // the surface: no sync (measured: a job on track 40 of a 35-track
        // disk ends with $03).
        SectorRead r{{DosCode::read_error_sync, track, sector}, 0, no_data};
        r.busy = mechanics_.run_job(now, track, sector, on_track, JobTry::no_sync, tries);
        return r;
    }
    if (!image_.has_sector(track, sector)) {
        // The head goes there and finds no such header, try after try.
        SectorRead r{{DosCode::read_error_header, track, sector}, 0, no_data};
        r.busy = mechanics_.run_job(now, track, sector, on_track ? on_track : 17, JobTry::no_header,
                                    tries);
        return r;
    }
    std::uint8_t code = image_.error_byte(track, sector);
    if (!read_fails(code)) {
        const auto weak = weak_.find(D64Image::sector_index(track, sector));
        if (weak != weak_.end() && (weak->second.always || weak->second.failures > 0)) {
            if (!weak->second.always) weak->second.failures--;
            code = 0x05;
        }
    }
    if (!read_fails(code)) {
        return {{},
                mechanics_.run_job(now, track, sector, on_track, JobTry::read),
                image_.sector(track, sector)};
    }
    // "No drive" is not retried: the controller reports it at once.
    if (code == 0x0F) tries = 1;
    SectorRead r{{dos_code_for_job(code), track, sector}, 0, no_data};
    r.busy = mechanics_.run_job(now, track, sector, on_track, try_for(code), tries);
    // The data block came, and was decoded into the buffer, before its
    // checksum failed.
    if (code == 0x05) r.data = spoilt(track, sector);
    return r;
}

}  // namespace sim
