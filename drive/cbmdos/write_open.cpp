// OPEN of a file for writing: a new file (",S,W", ",P,W", ",U,W", a SAVE
// on secondary 1) or one that replaces the file of its name ("@0:").
#include <algorithm>

#include "drive/cbmdos/dir_entry.h"
#include "drive/cbmdos/dos1541.h"

namespace sim {

void put_entry_name(std::span<std::uint8_t, dir_entry_size> entry, std::string_view name) {
    const auto field = entry.subspan<entry_at::name, 16>();
    std::fill(field.begin(), field.end(), std::uint8_t(0xA0));
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), field.begin());
}

namespace {

std::uint8_t nibble_for(char type_letter) {
    switch (type_letter) {
        case 'S':
            return 1;
        case 'P':
            return 2;
        case 'U':
            return 3;
        default:
            return 0;
    }
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

Nanos Dos1541::open_write(int sa, const FileSpec& spec, Nanos now) {
    if (spec.pattern.empty()) {
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    // A name to write must be one name, not a pattern.
    if (has_wildcard(spec.pattern)) {
        status_.set(DosCode::syntax_invalid_name);
        return 0;
    }
    // Choice: relative files (",L") and appending (",A") are not modelled.
    if (spec.type == 'L' || spec.mode == 'A') {
        status_.set(DosCode::syntax_invalid_command);
        return 0;
    }
    JobRun run(now);
    if (!bam_for_writing(run)) return finish_command(run);
    // A write file holds one buffer, and its OPEN and CLOSE work in a second.
    // Measured: three files open for writing (with the BAM) leave one buffer,
    // which a "#" can still have; a fourth write file gives 70.
    if (open_data_channels() >= data_channel_limit || free_buffers() < 2) {
        status_.set(DosCode::no_channel);
        return run.busy();
    }
    const int buffer = free_buffer(false);
    Buffer& buf = buffers_[std::size_t(buffer)];

    // The search: the first entry with the name decides what happens; the
    // first empty slot in chain order is kept for a new entry. The OPEN
    // reads the directory into the file's own buffer (whose old bytes a
    // short last block keeps).
    DirWalk walk;
    Block where, in_buf{}, last{directory_track, 1};
    std::optional<EntryPlace> found, empty;
    std::uint8_t found_type = 0;
    while (next_dir_sector(run, walk, buf, where)) {
        in_buf = last = where;
        for (int slot = 0; slot < dir_slots; ++slot) {
            const auto e = entry_in(buf, slot);
            if (e[entry_at::type] == 0) {
                if (!empty) empty = EntryPlace{where.track, where.sector, slot};
            } else if (!found && name_matches(spec.pattern, entry_name(e))) {
                found = EntryPlace{where.track, where.sector, slot};
                found_type = e[entry_at::type];
            }
        }
        // A closed file of the name ends the search; a splat of the name
        // only needs an empty slot for the new entry.
        if (found && ((found_type & type_closed) || empty)) break;
    }
    if (!run.ok()) return finish_command(run);
    const bool replacing = found && (found_type & type_closed);
    // Choice: a locked file is not replaced either.
    if (replacing && (!spec.replace || (found_type & type_locked))) {
        status_.set(DosCode::file_exists);
        return run.busy();
    }
    // A SAVE writes a program; other channels a sequential file unless told;
    // a replacement keeps the old type unless told.
    std::uint8_t type = nibble_for(spec.type);
    if (!type) type = replacing ? std::uint8_t(found_type & type_nibble) : sa == 1 ? 2 : 1;

    const auto first = first_file_block(*bam_);
    if (!first) {
        status_.set(DosCode::illegal_system_track_sector, 36, 1);
        return run.busy();
    }
    if (bam_->allocate(first->track, first->sector) && !write_bam(run)) return finish_command(run);

    auto load = [&](int track, int sector) {
        if (in_buf == Block{track, sector}) return true;
        in_buf = {track, sector};
        return read_block(run, in_buf, buf);
    };
    auto store = [&]() { return write_block(run, in_buf, buf); };
    EntryPlace place;
    if (replacing) {
        // The old entry stays, marked, with the new chain's start beside
        // the old one's.
        place = *found;
        if (!load(place.track, place.sector)) return finish_command(run);
        const auto e = entry_in(buf, place.slot);
        e[entry_at::type] |= type_replacing;
        e[entry_at::replace_track] = std::uint8_t(first->track);
        e[entry_at::replace_sector] = std::uint8_t(first->sector);
        if (!store()) return finish_command(run);
    } else {
        if (found) {
            // A splat of the name goes (its blocks stay allocated).
            if (!load(found->track, found->sector)) return finish_command(run);
            entry_in(buf, found->slot)[entry_at::type] = 0;
            const bool same_sector =
                empty && empty->track == found->track && empty->sector == found->sector;
            if (!same_sector && !store()) return finish_command(run);
        }
        if (empty) {
            place = *empty;
            if (!load(place.track, place.sector)) return finish_command(run);
        } else {
            // Every slot is taken: a new directory sector after the last.
            const auto next = next_directory_sector(*bam_, last.sector);
            if (!next) {
                // Measured: the BAM is written with the first block's track
                // zero, and its free blocks are lost until a validate: the
                // BAM is written as drive RAM holds it and the cache goes.
                if (write_bam(run)) bam_->drop_cache();
                status_.set(DosCode::disk_full, 0, 0);
                return finish_command(run);
            }
            if (bam_->allocate(next->track, next->sector) && !write_bam(run))
                return finish_command(run);
            if (!load(last.track, last.sector)) return finish_command(run);
            buf[0] = std::uint8_t(next->track), buf[1] = std::uint8_t(next->sector);
            if (!store()) return finish_command(run);
            in_buf = *next;
            std::fill(buf.begin(), buf.end(), 0);
            buf[1] = 0xFF;
            place = {next->track, next->sector, 0};
        }
        const auto e = entry_in(buf, place.slot);
        std::fill(e.begin() + entry_at::type, e.end(), 0);
        e[entry_at::type] = type;  // not closed: a splat until CLOSE
        e[entry_at::track] = std::uint8_t(first->track);
        e[entry_at::sector] = std::uint8_t(first->sector);
        put_entry_name(e, spec.pattern);
        if (!store()) return finish_command(run);
    }

    buffer_owner_[std::size_t(buffer)] = sa;
    Channel& ch = channels_[std::size_t(sa)];
    ch.kind = Channel::Kind::write;
    ch.buffer = buffer;
    ch.write = WriteFile{};
    ch.write.entry = place;
    ch.write.type = type;
    ch.write.first = ch.write.current = *first;
    ch.write.replacing = replacing;
    // A warning only: fewer than 3 blocks are left.
    if (bam_->blocks_free() < 3) status_.set(DosCode::disk_full, first->track, first->sector);
    return run.busy();
}

}  // namespace sim
