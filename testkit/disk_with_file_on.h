// A disk with one file "F" of 100 bytes whose only block lies on sector 3 of
// the given track: where the drive's head must travel for a cold first read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "drive/disk/d64_writer.h"

namespace test {

inline sim::D64Image disk_with_file_on(int track) {
    sim::D64Writer w("COLD", "CD");
    w.add_file("F", sim::file_prg, std::vector<std::uint8_t>(100, 0x42));
    auto entry = w.image().sector(18, 1);
    const auto block = w.image().sector(entry[3], entry[4]);
    std::copy(block.begin(), block.end(), w.image().sector(track, 3).begin());
    entry[3] = std::uint8_t(track), entry[4] = 3;
    return w.image();
}

}  // namespace test
