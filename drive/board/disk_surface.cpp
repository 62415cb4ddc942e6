#include "drive/board/disk_surface.h"

#include <algorithm>

#include "drive/board/gcr.h"
#include "drive/disk/disk_mechanics.h"

namespace sim::board {

namespace {

constexpr std::uint8_t gap_byte = 0x55;
constexpr std::uint8_t sync_byte = 0xFF;
constexpr int sync_bytes = 5;
constexpr int header_gap_bytes = 9;

void fill(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t n, std::uint8_t value) {
    std::fill_n(bytes.begin() + std::ptrdiff_t(at), n, value);
}

}  // namespace

Zone zone_of(int track) {
    if (track <= 17) return {21, 3'250, 26'000, 0x60};
    if (track <= 24) return {19, 3'500, 28'000, 0x40};
    if (track <= 30) return {18, 3'750, 30'000, 0x20};
    return {17, 4'000, 32'000, 0x00};
}

TrackSurface::TrackSurface(const D64Image& image, int track, std::uint8_t id1, std::uint8_t id2,
                           const SectorLook& look)
    : track_(track), zone_(zone_of(track)) {
    if (track < 1 || track > image.tracks()) return;
    lay_out(image, id1, id2, look);
    read_back();
}

void TrackSurface::lay_out(const D64Image& image, std::uint8_t id1, std::uint8_t id2,
                           const SectorLook& look) {
    const Nanos revolution = disk_timing::revolution;
    const std::size_t per_revolution = std::size_t(revolution / zone_.byte_time);
    tail_bits_ = int((revolution % zone_.byte_time) / zone_.cell);
    bytes_.assign(per_revolution, gap_byte);
    const int n = zone_.sectors;
    for (int s = 0; s < n; ++s) {
        const std::size_t at = std::size_t(s) * per_revolution / std::size_t(n);
        const std::uint8_t code = look.code ? look.code(track_, s) : image.error_byte(track_, s);
        // The header, with the damage a header can have.
        std::uint8_t hid1 = id1, hid2 = id2;
        if (code == 0x0B) {
            hid1 = std::uint8_t(~id1);
            hid2 = std::uint8_t(~id2);
        }
        auto header = header_block(track_, s, hid1, hid2);
        if (code == 0x09) header[1] = std::uint8_t(~header[1]);
        auto data = data_block(image.sector(track_, s));
        if (code == 0x04) data[0] = 0x06;
        if (code == 0x05) {
            // The bytes as a read gets them, and a checksum they fail (the
            // one of the image's bytes, or else a wrong one).
            const std::uint8_t sum = data[257];
            if (look.data) {
                const auto read = look.data(track_, s, code);
                std::copy(read.begin(), read.end(), data.begin() + 1);
            }
            data[257] = sum;
            std::uint8_t read_sum = 0;
            for (std::size_t i = 1; i <= 256; ++i) read_sum ^= data[i];
            if (read_sum == sum) data[257] = std::uint8_t(~sum);
        }
        std::vector<std::uint8_t> gcr;
        gcr_encode(header, gcr);
        gcr_encode(data, gcr);
        if (code == 0x06) gcr[header_gcr_size + 10] = 0x00;  // no nibble has the code 00000

        std::size_t p = at;
        fill(bytes_, p, sync_bytes, sync_byte);
        p += sync_bytes;
        std::copy_n(gcr.begin(), header_gcr_size, bytes_.begin() + std::ptrdiff_t(p));
        p += header_gcr_size + header_gap_bytes;
        const std::size_t data_sync = p;
        fill(bytes_, p, sync_bytes, sync_byte);
        p += sync_bytes;
        std::copy_n(gcr.begin() + header_gcr_size, data_gcr_size,
                    bytes_.begin() + std::ptrdiff_t(p));

        switch (code) {
            case 0x02:  // no header to find
                fill(bytes_, at, sync_bytes + header_gcr_size, gap_byte);
                break;
            case 0x03:  // no sync mark
                fill(bytes_, at, sync_bytes, gap_byte);
                fill(bytes_, data_sync, sync_bytes, gap_byte);
                break;
            case 0x0F:  // nothing in the slot but gap
                fill(bytes_, at, std::size_t(sector_fixed_bytes), gap_byte);
                break;
            default:
                break;
        }
        SectorPlace place;
        place.header_sync = Nanos(at) * zone_.byte_time;
        place.header_end = Nanos(at + sync_bytes + header_gcr_size) * zone_.byte_time;
        place.data_end = Nanos(at + std::size_t(sector_fixed_bytes)) * zone_.byte_time;
        place.header_visible = code != 0x02 && code != 0x03 && code != 0x0F;
        places_.push_back(place);
    }
}

void TrackSurface::read_back() {
    const std::size_t bits = bytes_.size() * 8 + std::size_t(tail_bits_);
    auto bit = [&](std::size_t i) {
        if (i < bytes_.size() * 8) return (bytes_[i / 8] >> (7 - i % 8)) & 1;
        return int((i - bytes_.size() * 8) & 1);  // the gap's 0101 goes on
    };
    int ones = 0, count = 0;
    std::uint8_t shift = 0;
    bool in_sync = false;
    // The counter's state at the start of a revolution is the one the last
    // sync before it left: the decoding runs in from there (from the last
    // two $FF bytes of the track, well inside that sync), or from a whole
    // revolution back if the track has no sync to start from.
    std::size_t from = 0;
    for (std::size_t i = bytes_.size(); i-- > 1;) {
        if (bytes_[i] == 0xFF && bytes_[i - 1] == 0xFF) {
            from = (i - 1) * 8;
            break;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = pass == 0 ? from : 0; i < bits; ++i) {
            // An event comes at the end of its bit's cell; the last cell
            // takes up what the revolution leaves over.
            const Nanos at = i + 1 == bits ? 0 : Nanos(i + 1) * zone_.cell;
            auto emit = [&](SurfaceEvent::Kind kind, std::uint8_t value) {
                if (pass == 1) events_.push_back({at, kind, value});
            };
            const int b = bit(i);
            ones = b ? ones + 1 : 0;
            if (ones >= 10) {
                if (!in_sync) emit(SurfaceEvent::Kind::sync_start, 0);
                in_sync = true;
                count = 0;
                continue;
            }
            if (in_sync) {
                in_sync = false;
                emit(SurfaceEvent::Kind::sync_end, 0);
                shift = 0;
            }
            shift = std::uint8_t(shift << 1 | b);
            if (++count == 8) {
                emit(SurfaceEvent::Kind::byte_ready, shift);
                count = 0;
            }
        }
    }
    std::stable_sort(events_.begin(), events_.end(),
                     [](const SurfaceEvent& a, const SurfaceEvent& b) { return a.at < b.at; });
}

std::size_t TrackSurface::first_event_from(Nanos offset) const {
    return std::size_t(std::lower_bound(events_.begin(), events_.end(), offset,
                                        [](const SurfaceEvent& e, Nanos t) { return e.at < t; }) -
                       events_.begin());
}

}  // namespace sim::board
