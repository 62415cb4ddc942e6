/*
 * Keeps a disk's sectors in one flat byte vector and its optional error bytes in a second, both
 * addressed through sector_index. Loading decides the track count and the presence of error bytes
 * from the byte count alone, then splits the input between the two vectors; file_bytes joins them
 * again for saving. An empty errors_ stands for an image without an error block. Sector access is
 * unchecked, so has_sector must hold first.
 */
#include "drive/disk/d64_image.h"

#include <fstream>
#include <iterator>

namespace sim {

namespace {

// Counts tracks 1 to track - 1: track 1 gives 0, track 18 gives 17 * 21 = 357.
constexpr int sectors_before(int track) {
    int total = 0;
    for (int t = 1; t < track; ++t) total += D64Image::sectors_in_track(t);
    return total;
}

// Sector counts of 35 and 40 tracks: 683 and 768.
constexpr int sectors_35 = sectors_before(36);
constexpr int sectors_40 = sectors_before(41);
static_assert(sectors_35 * 256 == 174'848 && sectors_40 * 256 == 196'608);

}  // namespace

// Any count but 40 becomes 35. The size of sectors_ is taken from tracks_, which therefore has to
// stay declared ahead of it.
D64Image::D64Image(int tracks)
    : tracks_(tracks == 40 ? 40 : 35),
      sectors_(std::size_t(tracks_ == 40 ? sectors_40 : sectors_35) * sector_size, 0) {}

bool D64Image::has_sector(int track, int sector) const {
    return track >= 1 && track <= tracks_ && sector >= 0 && sector < sectors_in_track(track);
}

std::size_t D64Image::sector_index(int track, int sector) {
    // Track offsets by zone, as the table of the format gives them.
    static constexpr std::array<int, 42> start = [] {
        std::array<int, 42> s{};
        // Entry 0 belongs to no track and stays 0; entry 41 holds the total, 768.
        for (int t = 1; t <= 41; ++t) s[std::size_t(t)] = sectors_before(t);
        return s;
    }();
    return std::size_t(start[std::size_t(track)] + sector);
}

std::span<const std::uint8_t, sector_size> D64Image::sector(int track, int sector) const {
    return std::span<const std::uint8_t, sector_size>(
        sectors_.data() + sector_index(track, sector) * sector_size, sector_size);
}

std::span<std::uint8_t, sector_size> D64Image::sector(int track, int sector) {
    return std::span<std::uint8_t, sector_size>(
        sectors_.data() + sector_index(track, sector) * sector_size, sector_size);
}

std::uint8_t D64Image::error_byte(int track, int sector) const {
    if (errors_.empty()) return sector_ok;
    return errors_[sector_index(track, sector)];
}

void D64Image::set_error_byte(int track, int sector, std::uint8_t code) {
    // The whole block must exist before one entry is written: 683 or 768 bytes, matching the
    // image.
    if (errors_.empty()) errors_.assign(std::size_t(sector_count()), sector_ok);
    errors_[sector_index(track, sector)] = code;
}

D64Result D64Image::from_bytes(std::vector<std::uint8_t> bytes, std::string_view source) {
    const std::size_t size = bytes.size();
    int tracks = 0;
    bool errors = false;
    switch (size) {
        case size_35:
            tracks = 35;
            break;
        case size_35_errors:
            tracks = 35, errors = true;
            break;
        case size_40:
            tracks = 40;
            break;
        case size_40_errors:
            tracks = 40, errors = true;
            break;
        default:
            return {std::nullopt, std::string(source) + ": not a D64 image (size " +
                                      std::to_string(size) + "; expected 174848, 175531, " +
                                      "196608 or 197376 bytes)"};
    }
    D64Image image(tracks);
    // The switch has fixed the size, so the copy stays in bounds: of 175531 bytes, 174848 are
    // sectors and the last 683 error bytes.
    const std::size_t data = image.sectors_.size();
    std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(data), image.sectors_.begin());
    if (errors) image.errors_.assign(bytes.begin() + std::ptrdiff_t(data), bytes.end());
    return {std::move(image), {}};
}

D64Result D64Image::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, path.string() + ": cannot be opened"};
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return {std::nullopt, path.string() + ": read failed"};
    return from_bytes(std::move(bytes), path.string());
}

std::vector<std::uint8_t> D64Image::file_bytes() const {
    std::vector<std::uint8_t> out(sectors_);
    out.insert(out.end(), errors_.begin(), errors_.end());
    return out;
}

bool D64Image::save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto bytes = file_bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing before the test lets a failure to write out buffered bytes count; a file that did
    // not open gives false too.
    return bool(out.flush());
}

}  // namespace sim
