// Format ("N:NAME,ID"): every track written afresh, then a new BAM and an
// empty directory. Without an ID ("N:NAME") only the BAM and the first
// directory sector are written anew, the disk's ID kept.
#include <algorithm>
#include <cctype>

#include "drive/cbmdos/dos1541.h"

namespace sim {

namespace {

constexpr std::uint8_t pad = 0xA0;

// The BAM of a freshly formatted disk (measured byte for byte): every block
// free but 18/0 and 18/1, the name, the ID, DOS type "2A".
Buffer formatted_bam(std::string_view name, std::uint8_t id0, std::uint8_t id1) {
    Buffer b{};
    b[0] = directory_track, b[1] = 1;
    b[2] = 0x41;  // the DOS version, "A"
    DosBam bam(b);
    bam.clear_bitmaps();
    bam.mark_used(directory_track, 1);
    b = bam.buffer();
    std::fill(b.begin() + 0x90, b.begin() + 0xAB, pad);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), b.begin() + 0x90);
    b[0xA2] = id0, b[0xA3] = id1;
    b[0xA5] = '2', b[0xA6] = 'A';
    return b;
}

}  // namespace

Nanos Dos1541::format(std::string_view cmd, Nanos now) {
    const auto colon = cmd.find(':');
    if (colon == std::string_view::npos) {
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    if (colon > 0 && cmd[colon - 1] == '1') {
        status_.set(DosCode::drive_not_ready);
        return 0;
    }
    const std::string_view rest = cmd.substr(colon + 1);
    const auto comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    const bool full = comma != std::string_view::npos && comma + 1 < rest.size();
    JobRun run(now);
    Buffer sector;
    std::uint8_t id0, id1;
    if (full) {
        // Choice: an ID of one character is padded as a name is.
        id0 = std::uint8_t(rest[comma + 1]);
        id1 = comma + 2 < rest.size() ? std::uint8_t(rest[comma + 2]) : pad;
        const JobResult r = disk_.format(run.at);
        run.at += r.busy;
        if (r.error.failed()) {
            run.error = r.error;
            return finish_command(run);
        }
        // Measured: the DOS reads 18/0 before it writes the new BAM.
        if (!read_block(run, {directory_track, 0}, sector)) return finish_command(run);
    } else {
        // The old ID comes from the BAM on the disk.
        if (!read_block(run, {directory_track, 0}, sector)) return finish_command(run);
        id0 = sector[0xA2], id1 = sector[0xA3];
    }
    // Measured: W 18/0 twice, W 18/1 (00 FF and zeros), R 18/0.
    const Buffer bam = formatted_bam(name, id0, id1);
    if (!write_block(run, {directory_track, 0}, bam)) return finish_command(run);
    if (!write_block(run, {directory_track, 0}, bam)) return finish_command(run);
    Buffer dir{};
    dir[1] = 0xFF;
    if (!write_block(run, {directory_track, 1}, dir)) return finish_command(run);
    DosError error;
    run.at += read_bam(run.at, error);
    run.error = error;
    return finish_command(run);
}

}  // namespace sim
