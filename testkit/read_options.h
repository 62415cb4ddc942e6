// kdisk's options for a read as tests and benchmarks run it: the command
// line's defaults (port 1, drive 8, X1541 cable, two retries, 35 tracks,
// the error map when needed) with output to a file, so no progress line.
#pragma once

#include "kdisk/options.h"

namespace test {

inline kdisk_options plain_read_options() {
    kdisk_options o{};
    o.port = 1;
    o.device = 8;
    o.cable = 1;
    o.retries = 2;
    o.tracks = 35;
    o.error_map = ERROR_MAP_AUTO;
    o.progress = false;
    return o;
}

}  // namespace test
