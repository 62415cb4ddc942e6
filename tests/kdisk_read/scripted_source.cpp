/*
 * Plays the drive's side of a disk read from a script held in file-level state. start loads the
 * script and clears the counts, source_want then picks a track, and source_next hands back its
 * wanted sectors in ascending order. Tries go on counting when a track is asked for again, so a
 * later pass meets a sector's later codes.
 */
#include "tests/kdisk_read/scripted_source.h"

#include <algorithm>
#include <cstdio>

#include "frontend/disk_read.h"

namespace scripted {
namespace {
Script script;
std::map<std::pair<int, int>, int> tries;
std::vector<std::pair<int, int>> read_order;
int16_t track_now = 0;
const bool* wanted = nullptr;
int16_t next = 0;
}  // namespace

void start(const Script& s) {
    script = s;
    tries.clear();
    read_order.clear();
}

const std::vector<std::pair<int, int>>& reads() {
    return read_order;
}

std::uint8_t byte_of(int track, int sector, int offset) {
    return std::uint8_t(track * 7 + sector * 13 + offset);
}

}  // namespace scripted

using namespace scripted;

bool is_disk_error(int16_t code) {
    return (code >= 20 && code <= 29) || code == 74;
}

bool source_open(uint8_t, bool, char* why, uint16_t) {
    why[0] = 0;
    return true;
}

// The flags are not copied: the caller's array must stay alive while source_next reads it.
void source_want(int16_t track, const bool* w) {
    track_now = track;
    wanted = w;
    next = 0;
}

fetch_result source_next(fetched_sector* out) {
    while (next < sectors_on_track(track_now) && !wanted[next]) next++;
    if (next >= sectors_on_track(track_now)) return FETCH_TRACK_DONE;
    // Tested after the end of the track, so a finished track is still reported done at the limit.
    // The count runs over all tracks since start.
    if (script.stop_after >= 0 && int(read_order.size()) >= script.stop_after) return FETCH_STOPPED;
    out->track = track_now;
    out->sector = next++;
    const auto place = std::make_pair(int(out->track), int(out->sector));
    read_order.push_back(place);
    const int attempt = tries[place]++;
    const auto it = script.codes.find(place);
    out->code = 0;
    // With codes {23, 0}, tries 0, 1 and 2 use indexes 0, 1 and 1. The empty check keeps size() -
    // 1 from wrapping.
    if (it != script.codes.end() && !it->second.empty())
        out->code = int16_t(it->second[std::min<std::size_t>(attempt, it->second.size() - 1)]);
    std::snprintf(out->message, sizeof out->message, "%02d,READ ERROR,%02d,%02d", out->code,
                  out->track, out->sector);
    out->has_data = out->code == 0 || out->code == 23;
    for (int i = 0; i < 256; i++) out->data[i] = byte_of(out->track, out->sector, i);
    // The damaged byte moves with the try, byte 0 first and byte 1 next, so a bytewise vote over
    // three such tries still gives the true data.
    if (out->code == 23) out->data[attempt % 256] ^= 0x40;
    return FETCH_SECTOR;
}

void source_close() {}
