#include "drive/cbmdos/names.h"

#include "drive/cbmdos/chain_loop.h"

namespace sim {

namespace {
constexpr std::uint8_t pad = 0xA0;
}  // namespace

FileSpec parse_file_spec(std::string_view name) {
    FileSpec spec;
    if (!name.empty() && name.front() == '@') {
        spec.replace = true;
        name.remove_prefix(1);
    }
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        if (colon > 0) spec.drive = name[colon - 1];
        name.remove_prefix(colon + 1);
    }
    const auto comma = name.find(',');
    spec.pattern = std::string(name.substr(0, comma));
    // Each parameter after a comma is known by its first letter: a type
    // (S, P, U, L) or a mode (R, W, A, M); others are ignored (choice).
    for (auto at = comma; at != std::string_view::npos; at = name.find(',', at + 1)) {
        if (at + 1 >= name.size()) break;
        const char c = name[at + 1];
        if (std::string_view("SPUL").find(c) != std::string_view::npos)
            spec.type = c;
        else if (std::string_view("RWAM").find(c) != std::string_view::npos)
            spec.mode = c;
    }
    return spec;
}

bool name_matches(std::string_view pattern, std::span<const std::uint8_t, 16> name) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        const char p = pattern[i];
        if (p == '*') return true;
        if (i >= name.size() || name[i] == pad) return false;
        if (p != '?' && std::uint8_t(p) != name[i]) return false;
    }
    return i == name.size() || name[i] == pad;
}

Lookup find_file(DosDisk& disk, Nanos now, std::string_view pattern) {
    Lookup result;
    int track = 18, sector = 1;
    // A directory that loops is searched for ever: nothing is found on a
    // second lap that was not found on the first.
    ChainLoopWatch loop;
    while (track != 0) {
        const SectorRead r = disk.read(now + result.busy, track, sector);
        result.busy += r.busy;
        if (r.error.failed()) {
            result.error = r.error;
            return result;
        }
        if (loop.fruitless_lap(track, sector)) {
            result.busy = lost_until_reset;
            return result;
        }
        // A link to sector 0 ends the directory: that sector is read, but
        // none of its entries count (as in the listing).
        if (sector == 0) break;
        for (std::size_t e = 0; e < 8; ++e) {
            const auto entry = r.data.subspan(e * 32, 32);
            if (entry[2] == 0) continue;
            if (name_matches(pattern, entry.subspan<5, 16>())) {
                result.entry = DirEntry{entry[2], entry[3], entry[4]};
                return result;
            }
        }
        track = r.data[0], sector = r.data[1];
    }
    return result;
}

}  // namespace sim
