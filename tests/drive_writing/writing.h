// What the writing tests share: a disk as the drive formats it, files
// written through the DOS as a host writes them, and the disk read back
// (a file's chain of blocks, its directory entry, a BAM entry).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drive/cbmdos/allocation.h"
#include "drive/disk/d64_image.h"
#include "testkit/cbmdos_harness.h"

namespace writing {

using kestrel_test::DosHarness;
using sim::Block;

// The bus's pace when a host writes a file (measured: 2.6 ms a byte).
constexpr sim::Nanos host_byte_time = 2'600'000;

// A blank image formatted by the drive itself with "N:TEST,AB".
inline sim::D64Image formatted_disk(int tracks = 35) {
    DosHarness h{sim::D64Image(tracks)};
    h.command("N:TEST,AB");
    EXPECT_EQ(h.status(), "00, OK,00,00\r");
    return h.dos.disk_at(h.now);
}

// `n` bytes that tell their own position.
inline std::string file_bytes(std::size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 254 + seed) & 0xFF);
    return s;
}

// OPEN on `sa` with `name`, the bytes at the host's pace, CLOSE; the status
// after the CLOSE.
inline std::string write_file(DosHarness& h, const std::string& name, const std::string& data,
                              int sa = 2) {
    h.open(sa, name);
    const std::string opened = h.status();
    if (opened.rfind("00,", 0) != 0 && opened.rfind("72,", 0) != 0) return opened;
    const sim::Nanos pace = h.byte_time;
    h.byte_time = host_byte_time;
    if (!data.empty()) h.write(sa, data);
    h.byte_time = pace;
    h.close(sa);
    return h.status();
}

struct Entry {
    std::uint8_t type = 0;
    Block first;
    std::string name;  // without the $A0 padding
    int blocks = 0;
    std::vector<std::uint8_t> bytes;  // all 32
};

// The entries of the directory in chain order, empty slots included.
inline std::vector<Entry> directory(const sim::D64Image& image) {
    std::vector<Entry> out;
    int t = 18, s = 1;
    for (int guard = 0; t != 0 && guard < 40; ++guard) {
        const auto d = image.sector(t, s);
        for (int e = 0; e < 8; ++e) {
            const auto x = d.subspan(std::size_t(e) * 32, 32);
            Entry entry;
            entry.type = x[2];
            entry.first = {x[3], x[4]};
            for (int i = 5; i < 21 && x[std::size_t(i)] != 0xA0; ++i)
                entry.name += char(x[std::size_t(i)]);
            entry.blocks = x[30] | x[31] << 8;
            entry.bytes.assign(x.begin(), x.end());
            out.push_back(entry);
        }
        t = d[0], s = d[1];
    }
    return out;
}

inline Entry entry_named(const sim::D64Image& image, const std::string& name) {
    for (const Entry& e : directory(image))
        if (e.type != 0 && e.name == name) return e;
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// A chain's blocks from `first` to the block whose link track is 0.
inline std::vector<Block> chain(const sim::D64Image& image, Block first) {
    std::vector<Block> out;
    for (Block b = first; b.track != 0 && out.size() < 800;) {
        out.push_back(b);
        const auto d = image.sector(b.track, b.sector);
        b = {d[0], d[1]};
    }
    return out;
}

// The file's bytes as its chain holds them.
inline std::string chain_bytes(const sim::D64Image& image, Block first) {
    std::string out;
    for (const Block b : chain(image, first)) {
        const auto d = image.sector(b.track, b.sector);
        const std::size_t end = d[0] ? 256 : std::size_t(d[1]) + 1;
        out.append(d.begin() + 2, d.begin() + std::ptrdiff_t(end));
    }
    return out;
}

// Track `t`'s four BAM bytes on the disk.
inline std::vector<std::uint8_t> bam_entry(const sim::D64Image& image, int t) {
    const auto b = image.sector(18, 0);
    return {b.begin() + 4 * t, b.begin() + 4 * t + 4};
}

inline int blocks_free(const sim::D64Image& image) {
    int total = 0;
    for (int t = 1; t <= 35; ++t)
        if (t != 18) total += image.sector(18, 0)[std::size_t(4 * t)];
    return total;
}

// A sector's 256 bytes.
inline std::vector<std::uint8_t> sector_bytes(const sim::D64Image& image, int track, int sector) {
    const auto d = image.sector(track, sector);
    return {d.begin(), d.end()};
}

// The jobs a command ran, as "R 18/1, W 18/0, ".
inline std::string trace_text(const std::vector<sim::JobRecord>& log) {
    std::string s;
    for (const auto& j : log)
        s += std::string(1, j.kind) + " " + std::to_string(j.track) + "/" +
             std::to_string(j.sector) + ", ";
    return s;
}

// F1 (SEQ, 100 bytes), F5 (1,200), F30 (7,500) and F200 (50,700), written
// one after another on the drive's fresh format.
inline const sim::D64Image& four_files() {
    static const sim::D64Image disk = [] {
        DosHarness h(formatted_disk());
        write_file(h, "F1,S,W", file_bytes(100));
        write_file(h, "F5,P,W", file_bytes(1200));
        write_file(h, "F30,P,W", file_bytes(7500));
        write_file(h, "F200,P,W", file_bytes(50700));
        return h.dos.disk_at(h.now);
    }();
    return disk;
}

inline std::string blocks_text(const std::vector<Block>& blocks) {
    std::string s;
    for (const Block b : blocks)
        s += std::to_string(b.track) + "/" + std::to_string(b.sector) + " ";
    return s;
}

}  // namespace writing
