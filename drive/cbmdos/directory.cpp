#include "drive/cbmdos/directory.h"

#include <algorithm>

#include "drive/cbmdos/names.h"

namespace sim {

namespace {

constexpr std::uint8_t pad = 0xA0;
constexpr std::uint8_t rvs_on = 0x12;
constexpr std::uint8_t quote = 0x22;
constexpr std::uint8_t space = 0x20;

// The type names stand in the drive's ROM as three tables of five letters,
// one for each letter position ("DSPUR", "EERSE", "LQGRL"), indexed by the
// type nibble; a nibble beyond REL reads on into the bytes that follow. Of
// those, the ones at offsets 0, 1, 2, 5 and 10 are known from what the
// drive sends for types 5-7 and 15; choice: the others (reached only by
// types 8-14) read as 0.
constexpr std::array<std::uint8_t, 28> type_letters = {
    'D', 'S',  'P',  'U',  'R',  'E',  'E',  'R',  'S',  'E',  'L',  'Q',  'G',  'R',
    'L', 0x08, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00};

// Every line starts with the dummy link 01 01 and its line number.
template <std::size_t N>
std::array<std::uint8_t, N> start_line(int number) {
    std::array<std::uint8_t, N> line{};
    line[0] = 0x01, line[1] = 0x01;
    line[2] = std::uint8_t(number), line[3] = std::uint8_t(number >> 8);
    return line;
}

template <std::size_t N>
std::vector<std::uint8_t> to_vector(const std::array<std::uint8_t, N>& line) {
    return {line.begin(), line.end()};
}

}  // namespace

int bam_blocks_free(std::span<const std::uint8_t, sector_size> bam) {
    int total = 0;
    for (int t = 1; t <= 35; ++t)
        if (t != 18) total += bam[std::size_t(4 * t)];
    return total;
}

std::vector<std::uint8_t> listing_header_line(std::span<const std::uint8_t, sector_size> bam) {
    auto line = start_line<30>(0);  // line number: the drive number
    auto text = [](std::uint8_t b) { return b == pad ? space : b; };
    line[4] = rvs_on;
    line[5] = quote;
    for (std::size_t i = 0; i < 16; ++i) line[6 + i] = text(bam[0x90 + i]);
    line[22] = quote;
    line[23] = space;
    for (std::size_t i = 0; i < 4; ++i) line[24 + i] = text(bam[0xA2 + i]);
    line[28] = bam[0xA6] == pad ? std::uint8_t('1') : bam[0xA6];
    line[29] = 0;
    return to_vector(line);
}

std::vector<std::uint8_t> listing_file_line(std::span<const std::uint8_t, 32> entry) {
    const std::uint8_t type = entry[2];
    const int blocks = entry[0x1E] | entry[0x1F] << 8;
    auto line = start_line<32>(blocks);
    // The text is 27 bytes; x0 moves left as the block count gets wider.
    const auto text = std::span(line).subspan<4, 27>();
    std::fill(text.begin(), text.end(), space);
    const std::size_t x0 = blocks < 10 ? 24 : blocks < 100 ? 23 : 22;
    text[x0 - 21] = quote;
    std::copy_n(entry.begin() + 5, 16, text.begin() + std::ptrdiff_t(x0 - 20));
    text[x0 - 4] = pad;
    // The name ends at the first quote or pad after the opening quote; that
    // byte becomes the closing quote, and the bytes after it lose bit 7.
    std::size_t close = x0 - 20;
    while (text[close] != quote && text[close] != pad) ++close;
    text[close] = quote;
    text[x0 - 3] = (type & 0x80) ? space : '*';
    const std::size_t nibble = type & 0x0F;
    for (std::size_t k = 0; k < 3; ++k) text[x0 - 2 + k] = type_letters[nibble + 5 * k];
    text[x0 + 1] = (type & 0x40) ? '<' : space;
    for (std::size_t i = close + 1; i < text.size(); ++i) text[i] &= 0x7F;
    line[31] = 0;
    return to_vector(line);
}

std::vector<std::uint8_t> listing_last_line(int blocks_free) {
    auto line = start_line<32>(blocks_free);
    const std::string_view text = "BLOCKS FREE.             ";
    std::copy(text.begin(), text.end(), line.begin() + 4);
    // Then the line's 0 and the end link 00 00 (zero already).
    return to_vector(line);
}

ListingStream::ListingStream(DosDisk& disk, std::span<const std::uint8_t, sector_size> bam,
                             std::string pattern)
    : disk_(disk), pattern_(std::move(pattern)) {
    std::copy(bam.begin(), bam.end(), bam_.begin());
}

Produced ListingStream::produce(Nanos now, std::vector<std::uint8_t>& out) {
    if (!header_sent_) {
        // The load address and the header, then the lines of the first
        // directory sector: all ready when the OPEN is done.
        header_sent_ = true;
        out.push_back(0x01), out.push_back(0x04);
        const auto header = listing_header_line(bam_);
        out.insert(out.end(), header.begin(), header.end());
    }
    // The DOS has lines ready before it sends: sectors with nothing to list
    // are read on until one lists something or the directory ends.
    Produced total;
    const std::size_t start = out.size();
    while (out.size() == start && !finished()) {
        const Produced p = read_sector(now + total.busy, out);
        total.busy = add_busy(total.busy, p.busy);
        total.error = p.error;
        if (p.error.failed() || total.busy == lost_until_reset) break;
    }
    return total;
}

Produced ListingStream::read_sector(Nanos now, std::vector<std::uint8_t>& out) {
    if (track_ == 0) {
        end_listing(out);
        return {};
    }
    const SectorRead r = disk_.read(now, track_, sector_);
    // The sector before keeps its last line if this one cannot be read.
    if (r.error.failed()) return {r.busy, r.error};
    if (loop_.fruitless_lap(track_, sector_)) return {lost_until_reset, {}};
    out.insert(out.end(), held_line_.begin(), held_line_.end());
    held_line_.clear();
    // A link to sector 0 ends the directory: the sector is read but none of
    // its entries is listed. Byte 1 of the last sector is not looked at:
    // all eight entries count.
    if (sector_ == 0) {
        track_ = 0;
    } else {
        for (std::size_t e = 0; e < 8; ++e) {
            const auto entry = r.data.subspan(e * 32).first<32>();
            if (entry[2] == 0) continue;
            if (!pattern_.empty() && !name_matches(pattern_, entry.subspan<5, 16>())) continue;
            out.insert(out.end(), held_line_.begin(), held_line_.end());
            held_line_ = listing_file_line(entry);
            loop_.produced();
        }
        track_ = r.data[0], sector_ = r.data[1];
    }
    if (track_ == 0) end_listing(out);
    return {r.busy, {}};
}

void ListingStream::end_listing(std::vector<std::uint8_t>& out) {
    out.insert(out.end(), held_line_.begin(), held_line_.end());
    held_line_.clear();
    const auto last = listing_last_line(bam_blocks_free(bam_));
    out.insert(out.end(), last.begin(), last.end());
    finish();
}

}  // namespace sim
