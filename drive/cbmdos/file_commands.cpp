// Scratch ("S:NAME[,NAME...]", patterns allowed) and rename
// ("R:NEW=OLD"): the directory searched from 18/1, the changed sector
// written back; a scratched file's blocks freed.
#include <cctype>
#include <vector>

#include "drive/cbmdos/dir_entry.h"
#include "drive/cbmdos/dos1541.h"

namespace sim {

namespace {

// What follows the command's ':' and the drive digit before it ('0' when
// none is given); empty when there is no ':'.
struct CommandArgs {
    bool given = false;
    char drive = '0';
    std::string_view rest;
};

CommandArgs command_args(std::string_view cmd) {
    const auto colon = cmd.find(':');
    if (colon == std::string_view::npos) return {};
    CommandArgs a{true, '0', cmd.substr(colon + 1)};
    if (colon > 0 && std::isdigit(std::uint8_t(cmd[colon - 1]))) a.drive = cmd[colon - 1];
    return a;
}

// A name in a list may carry its own drive: "0:NAME".
std::string_view without_drive(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':' && std::isdigit(std::uint8_t(name[0])))
        name.remove_prefix(2);
    return name;
}

}  // namespace

std::optional<EntryPlace> Dos1541::find_entry(JobRun& run, std::string_view pattern,
                                              Buffer& sector_data) {
    DirWalk walk;
    Block where;
    while (next_dir_sector(run, walk, sector_data, where)) {
        for (int slot = 0; slot < dir_slots; ++slot) {
            const auto e = entry_in(sector_data, slot);
            if (e[entry_at::type] != 0 && name_matches(pattern, entry_name(e)))
                return EntryPlace{where.track, where.sector, slot};
        }
    }
    return std::nullopt;
}

Nanos Dos1541::scratch(std::string_view cmd, Nanos now) {
    const CommandArgs args = command_args(cmd);
    if (!args.given || args.rest.empty()) {
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    if (args.drive == '1') {
        status_.set(DosCode::drive_not_ready);
        return 0;
    }
    std::vector<std::string_view> patterns;
    for (std::size_t from = 0; from <= args.rest.size();) {
        const auto comma = args.rest.find(',', from);
        const auto end = comma == std::string_view::npos ? args.rest.size() : comma;
        patterns.push_back(without_drive(args.rest.substr(from, end - from)));
        from = end + 1;
    }
    JobRun run(now);
    if (!bam_for_writing(run)) return finish_command(run);
    int count = 0;
    Buffer dir;
    for (const std::string_view pattern : patterns) {
        if (pattern.empty()) continue;
        DirWalk walk;
        Block where;
        while (next_dir_sector(run, walk, dir, where)) {
            for (int slot = 0; slot < dir_slots; ++slot) {
                const auto e = entry_in(dir, slot);
                const std::uint8_t type = e[entry_at::type];
                // Measured: locked files are skipped.
                if (type == 0 || (type & type_locked) || !name_matches(pattern, entry_name(e)))
                    continue;
                // The entry goes (name, start and count stay in it).
                e[entry_at::type] = 0;
                if (!write_block(run, where, dir)) return finish_command(run);
                ++count;
                // Measured: a splat's blocks are not freed. A closed file's
                // are, read one by one, the BAM written before and after.
                if (!(type & type_closed)) continue;
                if (!flush_bam(run, true)) return finish_command(run);
                if (!free_chain(run, {e[entry_at::track], e[entry_at::sector]}))
                    return finish_command(run);
                if ((type & type_nibble) == type_relative && e[entry_at::side_track] &&
                    !free_chain(run, {e[entry_at::side_track], e[entry_at::side_sector]}))
                    return finish_command(run);
                if (!flush_bam(run, true)) return finish_command(run);
                // The search goes on in this sector, read again.
                if (!read_block(run, where, dir)) return finish_command(run);
            }
        }
        if (!run.ok()) return finish_command(run);
    }
    status_.set(DosCode::files_scratched, count, 0);
    return run.busy();
}

Nanos Dos1541::rename(std::string_view cmd, Nanos now) {
    const CommandArgs args = command_args(cmd);
    const auto eq = args.rest.find('=');
    if (!args.given || eq == std::string_view::npos) {
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    if (args.drive == '1') {
        status_.set(DosCode::drive_not_ready);
        return 0;
    }
    const std::string_view new_name = args.rest.substr(0, eq);
    const std::string_view old_name = without_drive(args.rest.substr(eq + 1));
    if (new_name.empty() || old_name.empty()) {
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    if (new_name.find_first_of("*?") != std::string_view::npos) {
        status_.set(DosCode::syntax_invalid_name);
        return 0;
    }
    JobRun run(now);
    if (!bam_for_writing(run)) return finish_command(run);
    Buffer dir;
    const bool taken = find_entry(run, new_name, dir).has_value();
    if (!run.ok()) return finish_command(run);
    if (taken) {
        status_.set(DosCode::file_exists);
        return run.busy();
    }
    const auto place = find_entry(run, old_name, dir);
    if (!run.ok()) return finish_command(run);
    if (!place) {
        status_.set(DosCode::file_not_found);
        return run.busy();
    }
    // Measured: the one sector is written; a locked file is renamed too.
    put_entry_name(entry_in(dir, place->slot), new_name);
    if (!write_block(run, {place->track, place->sector}, dir)) return finish_command(run);
    return run.busy();
}

}  // namespace sim
