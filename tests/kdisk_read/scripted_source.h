// A sector source that answers from a script instead of a drive, for the
// read's passes: each sector's drive numbers try by try (the last one for
// every later try), the order of the reads kept for the checks.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kdisk/sector_source.h"

namespace scripted {

struct Script {
    // (track, sector) -> the drive's number on the first, second, ... try;
    // a sector not named reads at once.
    std::map<std::pair<int, int>, std::vector<int>> codes;
    int stop_after = -1;  // reads handed back before FETCH_STOPPED; -1 never
};

void start(const Script& script);
// Every sector handed back, in order.
const std::vector<std::pair<int, int>>& reads();
// What a sector's bytes are when it reads (and, one byte off, with 23).
std::uint8_t byte_of(int track, int sector, int offset);

}  // namespace scripted
