#include "drive/disk/d64_writer.h"

#include <algorithm>
#include <vector>

namespace sim {

namespace {

constexpr int dir_track = 18;
constexpr int file_interleave = 10;
constexpr int dir_interleave = 3;
constexpr std::size_t entry_size = 32;
constexpr std::size_t payload = sector_size - 2;  // bytes 2-255 of a block
constexpr std::uint8_t pad = 0xA0;
// Only tracks 1-35 are allocated: the extra tracks of a 40-track image have
// no place in the standard BAM.
constexpr int bam_tracks = 35;

void put_padded(std::span<std::uint8_t> field, std::string_view text) {
    std::fill(field.begin(), field.end(), pad);
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

}  // namespace

D64Writer::D64Writer(std::string_view disk_name, std::string_view id, int tracks) : image_(tracks) {
    auto b = bam();
    b[0] = dir_track, b[1] = 1;
    b[2] = 0x41;  // DOS version "A"
    for (int t = 1; t <= bam_tracks; ++t) {
        const int n = D64Image::sectors_in_track(t);
        const std::uint32_t bits = (1u << n) - 1;
        auto e = b.subspan(std::size_t(4 * t), 4);
        e[0] = std::uint8_t(n);
        e[1] = std::uint8_t(bits), e[2] = std::uint8_t(bits >> 8), e[3] = std::uint8_t(bits >> 16);
    }
    put_padded(b.subspan(0x90, 16), disk_name);
    b[0xA0] = b[0xA1] = pad;
    put_padded(b.subspan(0xA2, 2), id);
    b[0xA4] = pad;
    b[0xA5] = '2', b[0xA6] = 'A';
    std::fill(b.begin() + 0xA7, b.begin() + 0xAB, pad);
    allocate(dir_track, 0);
    allocate(dir_track, 1);
    auto dir = image_.sector(dir_track, 1);
    dir[0] = 0, dir[1] = 0xFF;
}

bool D64Writer::is_free(int track, int sector) const {
    if (track < 1 || track > bam_tracks) return false;
    const auto b = bam();
    return (b[std::size_t(4 * track + 1 + sector / 8)] >> (sector % 8)) & 1;
}

void D64Writer::allocate(int track, int sector) {
    if (!is_free(track, sector)) return;
    auto b = bam();
    b[std::size_t(4 * track + 1 + sector / 8)] &= std::uint8_t(~(1u << (sector % 8)));
    --b[std::size_t(4 * track)];
}

int D64Writer::free_on_track(int track) const {
    return bam()[std::size_t(4 * track)];
}

int D64Writer::blocks_free() const {
    int total = 0;
    for (int t = 1; t <= bam_tracks; ++t)
        if (t != dir_track) total += free_on_track(t);
    return total;
}

int D64Writer::next_free_sector(int track, int from, int interleave) const {
    const int n = D64Image::sectors_in_track(track);
    // The drive's step: on past the end of the track it wraps round and one
    // back, which gives the 0, 10, 20, 8, 18 ... order of a file on track 17.
    int s = from + interleave;
    if (s >= n) {
        s -= n;
        if (s > 0) --s;
    }
    s %= n;
    for (int i = 0; i < n; ++i) {
        const int candidate = (s + i) % n;
        if (is_free(track, candidate)) return candidate;
    }
    return -1;
}

std::optional<D64Writer::DirSlot> D64Writer::directory_slot() {
    int track = dir_track, sector = 1;
    // The directory is followed only as far as track 18 has sectors: a
    // writer never makes a longer chain.
    for (int guard = 0; guard < D64Image::sectors_in_track(dir_track); ++guard) {
        auto dir = image_.sector(track, sector);
        for (int e = 0; e < 8; ++e)
            if (dir[std::size_t(e) * entry_size + 2] == 0) return DirSlot{track, sector, e};
        if (dir[0] == 0) {
            const int next = next_free_sector(dir_track, sector, dir_interleave);
            if (next < 0) return std::nullopt;
            allocate(dir_track, next);
            dir[0] = dir_track, dir[1] = std::uint8_t(next);
            auto fresh = image_.sector(dir_track, next);
            std::fill(fresh.begin(), fresh.end(), 0);
            fresh[1] = 0xFF;
            return DirSlot{dir_track, next, 0};
        }
        track = dir[0], sector = dir[1];
        if (!image_.has_sector(track, sector)) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<TrackSector> D64Writer::add_file(std::string_view name, std::uint8_t type,
                                               std::span<const std::uint8_t> data,
                                               std::optional<std::uint16_t> blocks) {
    const std::size_t needed = std::max<std::size_t>(1, (data.size() + payload - 1) / payload);
    if (std::size_t(blocks_free()) < needed) return std::nullopt;
    const D64Image before = image_;

    // Blocks: the first on the track nearest the directory that has room,
    // below it first; then on with the interleave, and outwards when a track
    // fills up.
    std::vector<TrackSector> chain;
    int track = 0, sector = -file_interleave;
    for (int d = 1; d < bam_tracks && track == 0; ++d) {
        if (dir_track - d >= 1 && free_on_track(dir_track - d) > 0)
            track = dir_track - d;
        else if (dir_track + d <= bam_tracks && free_on_track(dir_track + d) > 0)
            track = dir_track + d;
    }
    while (chain.size() < needed) {
        int s = next_free_sector(track, std::max(sector, -file_interleave), file_interleave);
        if (s < 0) {
            // Outwards from the directory; past the edge, the other side.
            int t = track;
            do {
                if (t < dir_track)
                    t = t == 1 ? dir_track + 1 : t - 1;
                else
                    t = t == bam_tracks ? dir_track - 1 : t + 1;
            } while (free_on_track(t) == 0);
            track = t;
            continue;
        }
        allocate(track, s);
        chain.push_back({track, s});
        sector = s;
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        auto block = image_.sector(chain[i].track, chain[i].sector);
        std::fill(block.begin(), block.end(), 0);
        const std::size_t start = i * payload;
        const std::size_t count = std::min(payload, data.size() - std::min(data.size(), start));
        if (count) std::copy_n(data.begin() + std::ptrdiff_t(start), count, block.begin() + 2);
        if (i + 1 < chain.size()) {
            block[0] = std::uint8_t(chain[i + 1].track);
            block[1] = std::uint8_t(chain[i + 1].sector);
        } else {
            block[0] = 0;
            block[1] = std::uint8_t(count + 1);  // index of the last byte used
        }
    }

    const auto slot = directory_slot();
    if (!slot) {
        image_ = before;
        return std::nullopt;
    }
    auto entry = image_.sector(slot->track, slot->sector)
                     .subspan(std::size_t(slot->entry) * entry_size, entry_size);
    // Bytes 0-1 are the sector's link in the first entry: leave them.
    std::fill(entry.begin() + 2, entry.end(), 0);
    entry[2] = type;
    entry[3] = std::uint8_t(chain.front().track);
    entry[4] = std::uint8_t(chain.front().sector);
    put_padded(entry.subspan(5, 16), name);
    const std::uint16_t size = blocks ? *blocks : std::uint16_t(needed);
    entry[0x1E] = std::uint8_t(size), entry[0x1F] = std::uint8_t(size >> 8);
    return chain.front();
}

}  // namespace sim
