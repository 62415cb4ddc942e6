// The D64 loader fed fuzzed image files, and the drive then made to read
// what it loaded: the listing, the first file, the directory as a file,
// blocks by number. An image file is the demo disk or a blank disk in one of
// the four sizes (or a size that is none of them), patched by the input:
// sector bytes, chain links, error bytes, bytes anywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/disk/demo_disk.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "testkit/cbmdos_harness.h"

namespace {

constexpr std::size_t read_limit = 20000;  // a looping chain sends for ever

// Where a sector starts in the file, worked out here from the zone table
// rather than by the loader under test: 21, 19, 18, then 17 sectors a track.
std::size_t sector_offset(int track, int sector) {
    std::size_t index = 0;
    for (int t = 1; t < track; ++t) index += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
    return (index + std::size_t(sector)) * 256;
}
int sectors_of(int track) {
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

enum Patch : std::uint8_t { sector_bytes, error_byte, raw_bytes, chain_link, patch_kinds };

struct ImageFile {
    std::vector<std::uint8_t> bytes;
    int tracks = 35;
    bool errors = false;
    bool valid = true;
};

// Into `f`, whose buffer is kept from run to run: a fresh one each time
// (and each of the loader's) is mapped anew, page by page, by the
// sanitizer's allocator, which cost a third of every run.
void make_file(fuzz::FuzzInput& in, ImageFile& f) {
    static const std::vector<std::uint8_t> demo = sim::demo_disk_bytes();
    const std::uint8_t head = in.byte();
    f.tracks = head & 2 ? 40 : 35;
    f.errors = head & 1;
    f.valid = true;
    const std::size_t data = f.tracks == 40 ? 196'608 : 174'848;
    const std::size_t sectors = data / 256;
    f.bytes.assign(data + (f.errors ? sectors : 0), 0);
    if (head & 4) std::copy(demo.begin(), demo.begin() + 174'848, f.bytes.begin());
    if (f.errors) std::fill(f.bytes.begin() + std::ptrdiff_t(data), f.bytes.end(), 0x01);
    if (head & 8) {
        // One of the sizes a D64 never has: a few bytes more or fewer.
        const int delta = int(in.byte() % 9) - 4;
        f.bytes.resize(std::size_t(std::ptrdiff_t(f.bytes.size()) + (delta ? delta : 1)));
        f.valid = false;
    }
    while (!in.empty()) {
        const std::uint8_t kind = in.byte() % patch_kinds;
        if (kind == raw_bytes) {
            const std::size_t at = in.word24() % f.bytes.size();
            const std::string b = in.text();
            for (std::size_t i = 0; i < b.size() && at + i < f.bytes.size(); ++i)
                f.bytes[at + i] = std::uint8_t(b[i]);
            continue;
        }
        const int track = 1 + in.byte() % std::uint8_t(f.tracks);
        const int sector = in.byte() % sectors_of(track);
        const std::size_t at = sector_offset(track, sector);
        switch (kind) {
            case sector_bytes: {
                const std::string b = in.text();
                std::copy(b.begin(), b.end(), f.bytes.begin() + std::ptrdiff_t(at));
                break;
            }
            case error_byte: {
                const std::uint8_t code = in.byte();
                if (f.errors && f.valid) f.bytes[data + at / 256] = code;
                break;
            }
            case chain_link:
                f.bytes[at] = in.byte();
                f.bytes[at + 1] = in.byte();
                break;
        }
    }
}

// A whole listing, whatever the directory holds: load address $0401, the
// header line (30 bytes), 32 bytes for each file, the BLOCKS FREE line and
// the end link, every line starting with the dummy link 01 01 and ending in
// a 0 at its fixed place.
void require_listing_shape(const std::vector<std::uint8_t>& b) {
    static const std::string free_text = "BLOCKS FREE.             ";
    fuzz::require(b.size() >= 64 && (b.size() - 64) % 32 == 0, "listing of the wrong length");
    fuzz::require(b[0] == 0x01 && b[1] == 0x04, "listing load address");
    const auto line_at = [&](std::size_t at, std::size_t text) {
        fuzz::require(b[at] == 0x01 && b[at + 1] == 0x01, "a listing line without its link");
        fuzz::require(b[at + 4 + text] == 0, "a listing line not ended at its place");
    };
    line_at(2, 25);
    fuzz::require(b[4] == 0 && b[5] == 0 && b[6] == 0x12 && b[7] == 0x22, "listing header");
    const std::size_t last = b.size() - 32;
    for (std::size_t at = 32; at < last; at += 32) line_at(at, 27);
    line_at(last, 25);
    fuzz::require(
        std::equal(free_text.begin(), free_text.end(), b.begin() + std::ptrdiff_t(last) + 4),
        "the last line is not BLOCKS FREE");
    fuzz::require(b[b.size() - 2] == 0 && b[b.size() - 1] == 0, "listing end link");
}

void read_everything(kestrel_test::DosHarness& h) {
    auto step = [&h] { fuzz::require_status_message(h.dos.status()); };
    h.open(0, "$");
    const auto listing = h.read(0, read_limit);
    h.close(0);
    if (listing.eoi) require_listing_shape(listing.bytes);
    step();
    h.open(0, "*");
    h.read(0, read_limit);
    h.close(0);
    step();
    h.open(2, "$");
    h.read(2, read_limit);
    h.close(2);
    step();
    h.open(3, "0:?*,S");
    h.read(3, read_limit);
    step();
    h.command("I");
    step();
    h.open(5, "#");
    for (const char* u1 : {"U1 5 0 18 0", "U1 5 0 18 1", "B-R 5 0 1 0", "U1 5 0 35 16"}) {
        h.command(u1);
        h.read(5, 300);
        step();
    }
    h.close(15);
    step();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    static ImageFile f;
    make_file(in, f);
    sim::D64Result loaded = sim::D64Image::from_bytes(f.bytes, "fuzz.d64");
    fuzz::require(bool(loaded) == f.valid, "the loader took a size it must refuse, or refused one");
    if (!loaded) {
        fuzz::require(!loaded.error.empty(), "a refused image without a reason");
        return 0;
    }
    const sim::D64Image& image = *loaded.image;
    fuzz::require(image.tracks() == f.tracks, "track count");
    fuzz::require(image.has_error_bytes() == f.errors, "error block");
    fuzz::require(image.file_bytes() == f.bytes, "the image does not give back its file");
    if (f.errors) {
        const std::size_t data_size = f.tracks == 40 ? 196'608 : 174'848;
        for (int t = 1; t <= f.tracks; t += 17) {
            fuzz::require(image.error_byte(t, 0) == f.bytes[data_size + sector_offset(t, 0) / 256],
                          "an error byte read from the wrong place");
        }
    }
    kestrel_test::DosHarness h(std::move(*loaded.image));
    read_everything(h);
    return 0;
}
