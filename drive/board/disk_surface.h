// One track of the disk as the drive's read electronics see it turn under
// the head: the GCR bit stream a format would have written from the D64
// image, and what the electronics make of it in one revolution (BYTE READY
// with its byte, the sync signal), as a list of events in time.
//
// The layout: the sectors evenly spaced round the track, sector 0 at the
// disk model's angle for the track (DiskMechanics::sector_zero_angle), each
// as a format writes it:
//   sync 5 x $FF, header 10 GCR, gap 9 x $55, sync 5 x $FF, data 325 GCR,
//   then $55 up to the next sector,
// one byte stream round the track (so the gap before a sync is whole
// bytes), and the fraction of a byte a revolution leaves over as a last
// short run of gap bits before sector 0.
//
// The electronics, bit by bit: ten ones in a row are a sync (the signal
// falls at the tenth and rises at the first zero, which becomes bit 7 of the
// next byte); outside a sync every eighth bit gives BYTE READY with the
// byte. The bit counter runs on through gaps; a sync resets it.
//
// A sector's error byte shows as the damage a real disk has:
//   $02 no header (its sync and header are gap), $03 no sync (both its syncs
//   are gap), $04 a data block ID of $06 instead of $07, $05 a wrong data
//   checksum, $06 an invalid GCR code in the data, $09 a wrong header
//   checksum, $0B a header ID of the disk's ID with every bit inverted,
//   $0F nothing but gap in the sector's slot. Other codes read as good.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "drive/bus/bus.h"
#include "drive/disk/d64_image.h"

namespace sim::board {

// A speed zone: sectors per track, the bit cell and the byte time, and the
// density bits (VIA2 PB5-6) that read it.
struct Zone {
    int sectors;
    Nanos cell;
    Nanos byte_time;
    std::uint8_t density;  // PB5-6 as written to $1C00
};
// Tracks 1-42; beyond 35 as the last zone.
Zone zone_of(int track);

struct SurfaceEvent {
    enum class Kind : std::uint8_t { byte_ready, sync_start, sync_end };
    Nanos at;  // from the start of the track (sector 0's header sync)
    Kind kind;
    std::uint8_t value;  // the byte, for byte_ready
};

// Where a sector's blocks pass the head, from the start of the track.
struct SectorPlace {
    Nanos header_sync = 0;       // its header's sync begins
    Nanos header_end = 0;        // the header's last GCR byte is in
    Nanos data_end = 0;          // the data block's last GCR byte is in
    bool header_visible = true;  // there is a header to find (not $02, $03, $0F)
};

// What a sector shows on the surface: its code (as an error byte) and its
// bytes. Unset, the image's error byte and bytes.
struct SectorLook {
    std::function<std::uint8_t(int track, int sector)> code;
    std::function<std::span<const std::uint8_t, 256>(int track, int sector, std::uint8_t code)>
        data;
};

class TrackSurface {
  public:
    // `track` of `image` (a track the image does not have holds nothing),
    // its headers carrying the disk ID `id1` `id2`.
    TrackSurface(const D64Image& image, int track, std::uint8_t id1, std::uint8_t id2,
                 const SectorLook& look = {});

    int track() const { return track_; }
    const Zone& zone() const { return zone_; }
    bool has_flux() const { return !bytes_.empty(); }
    // The track's GCR bytes from sector 0's header sync on, as written.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Events of one revolution, in time order, `at` in [0, revolution).
    const std::vector<SurfaceEvent>& events() const { return events_; }
    std::span<const SectorPlace> sectors() const { return places_; }

    // The index of the first event at or after `offset` (events().size()
    // if none is left in this revolution).
    std::size_t first_event_from(Nanos offset) const;

  private:
    void lay_out(const D64Image& image, std::uint8_t id1, std::uint8_t id2, const SectorLook& look);
    void read_back();

    int track_;
    Zone zone_;
    std::vector<std::uint8_t> bytes_;
    int tail_bits_ = 0;  // gap bits after the whole bytes, before sector 0
    std::vector<SurfaceEvent> events_;
    std::vector<SectorPlace> places_;
};

// Sector bytes in the fixed part of a sector: sync, header, gap, sync, data.
constexpr int sector_fixed_bytes = 5 + 10 + 9 + 5 + 325;

}  // namespace sim::board
