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

SectorRead DosDisk::read(Nanos now, int track, int sector) {
    const int on_track = D64Image::sectors_in_track(track);
    if (!image_.has_sector(track, sector)) {
        // The head goes there and finds no such header, try after try.
        SectorRead r{{DosCode::read_error_header, track, sector}, 0, no_data};
        r.busy = mechanics_.run_job(now, track, sector, on_track ? on_track : 17, JobTry::no_header,
                                    disk_timing::failing_job_tries);
        return r;
    }
    const std::uint8_t code = read_code(track, sector);
    if (!read_fails(code)) {
        return {{},
                mechanics_.run_job(now, track, sector, on_track, JobTry::read),
                image_.sector(track, sector)};
    }
    // "No drive" is not retried: the controller reports it at once.
    const int tries = code == 0x0F ? 1 : disk_timing::failing_job_tries;
    SectorRead r{{dos_code_for_job(code), track, sector}, 0, no_data};
    r.busy = mechanics_.run_job(now, track, sector, on_track, try_for(code), tries);
    return r;
}

}  // namespace sim
