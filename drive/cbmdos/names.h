// File names as the DOS reads them from an OPEN: "[@][drive:]name[,type
// [,mode]]", patterns with ? and *, and the search of the directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "drive/cbmdos/disk.h"
#include "drive/engine/drive_dos.h"

namespace sim {

struct FileSpec {
    bool replace = false;  // "@": save-with-replace
    char drive = '0';      // the digit before ':' ('0' when none)
    std::string pattern;   // the name, possibly with ? and *
    char type = 0;         // 'S', 'P', 'U', 'L' (relative), or 0 when not given
    char mode = 0;         // 'R', 'W', 'A', 'M' or 0 when not given
};

FileSpec parse_file_spec(std::string_view name);

// The DOS's name compare: ? matches any one character (not past the end of
// the name), * matches the rest, otherwise the name must end where the
// pattern does. `name` is the directory's 16 bytes, padded with $A0.
bool name_matches(std::string_view pattern, std::span<const std::uint8_t, 16> name);

// A directory entry as the search found it.
struct DirEntry {
    std::uint8_t type = 0;
    int track = 0;
    int sector = 0;
};

struct Lookup {
    std::optional<DirEntry> entry;
    Nanos busy = 0;
    DosError error;  // a read error on the way
};

// Searches the directory from 18/1 for the first entry with a non-zero type
// byte whose name matches. In a directory that loops without a match the
// search never ends: busy is lost_until_reset.
Lookup find_file(DosDisk& disk, Nanos now, std::string_view pattern);

}  // namespace sim
