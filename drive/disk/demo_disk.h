// The disk the simulated drive holds when no image is given: a few files of
// different types and sizes, the first a program of a few blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/disk/d64_image.h"

namespace sim {

D64Image make_demo_disk();
std::vector<std::uint8_t> demo_disk_bytes();

}  // namespace sim
