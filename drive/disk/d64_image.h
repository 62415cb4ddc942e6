// A D64 disk image: the sectors of a 1541 disk in track order, optionally
// followed by one error byte per sector. Knows nothing of files or the bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr std::size_t sector_size = 256;

// The error byte of a sector that reads well (the controller's job code 1).
constexpr std::uint8_t sector_ok = 0x01;

// Does a read of a sector marked with this error byte fail? The write
// errors ($07 verify, $08 write protect, $0A long block) concern writing, so
// a read of such a sector succeeds (choice); $00 and $0C-$0E never occur and
// read as good.
constexpr bool read_fails(std::uint8_t error_byte) {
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

class D64Image;

struct D64Result;

class D64Image {
  public:
    // The four sizes a 1541 image comes in.
    static constexpr std::size_t size_35 = 174'848;
    static constexpr std::size_t size_35_errors = 175'531;
    static constexpr std::size_t size_40 = 196'608;
    static constexpr std::size_t size_40_errors = 197'376;

    // A blank (all zero) image of 35 or 40 tracks, without error bytes.
    explicit D64Image(int tracks = 35);

    // `source` names the image in the error text (usually its file name).
    static D64Result from_bytes(std::vector<std::uint8_t> bytes, std::string_view source);
    static D64Result load(const std::filesystem::path& path);

    int tracks() const { return tracks_; }
    // Sectors on a track of a 1541 disk by speed zone; 0 for a track that
    // has none (0, or beyond 40).
    static constexpr int sectors_in_track(int track) {
        if (track < 1 || track > 40) return 0;
        if (track <= 17) return 21;
        if (track <= 24) return 19;
        if (track <= 30) return 18;
        return 17;  // 31-35, and the extra tracks 36-40
    }
    // Does this image hold track/sector?
    bool has_sector(int track, int sector) const;
    // Sector number of track/sector counted from 1/0 (has_sector must hold).
    static std::size_t sector_index(int track, int sector);
    int sector_count() const { return int(sectors_.size() / sector_size); }

    std::span<const std::uint8_t, sector_size> sector(int track, int sector) const;
    std::span<std::uint8_t, sector_size> sector(int track, int sector);

    bool has_error_bytes() const { return !errors_.empty(); }
    // The sector's error byte; sector_ok when the image has no error block.
    std::uint8_t error_byte(int track, int sector) const;
    // Adds the error block (all sector_ok) on first use.
    void set_error_byte(int track, int sector, std::uint8_t code);

    // The image as a file holds it.
    std::vector<std::uint8_t> file_bytes() const;
    bool save(const std::filesystem::path& path) const;

  private:
    int tracks_;
    std::vector<std::uint8_t> sectors_;
    std::vector<std::uint8_t> errors_;
};

// What loading gave: an image, or the reason there is none.
struct D64Result {
    std::optional<D64Image> image;
    std::string error;
    explicit operator bool() const { return image.has_value(); }
};

}  // namespace sim
