// OPEN on a data channel (secondary 0-14): files by name, the directory,
// and direct-access buffers ("#").
#include <cctype>

#include "drive/cbmdos/directory.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/cbmdos/names.h"

namespace sim {

namespace {
// The letter a type is asked for with, by type nibble.
char type_letter(std::uint8_t type) {
    switch (type & 0x0F) {
        case 1:
            return 'S';
        case 2:
            return 'P';
        case 3:
            return 'U';
        case 4:
            return 'L';
        default:
            return 0;
    }
}
}  // namespace

Nanos Dos1541::open(int sa, std::string_view name, Nanos now) {
    // Opening a channel first frees whatever the secondary had, without
    // closing it: a file being written there stays as its OPEN left it.
    drop_channel(sa);
    if (name.empty()) {
        // Choice: an OPEN without a name is "no file given".
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    if (name.front() == '#') return open_direct(sa, name, now);
    if (name.front() == '$') return open_directory(sa, name, now);
    return open_file(sa, name, now);
}

Nanos Dos1541::open_direct(int sa, std::string_view name, Nanos now) {
    DosError error;
    // The drive initialises itself first (measured: the BAM is read).
    Nanos busy = ensure_bam(now, error);
    if (error.failed()) {
        status_.set(error);
        return busy;
    }
    int buffer = -1;
    name.remove_prefix(1);
    if (!name.empty() && std::isdigit(std::uint8_t(name.front()))) {
        const int wanted = name.front() - '0';
        if (wanted < buffer_count && buffer_owner_[std::size_t(wanted)] < 0) buffer = wanted;
    } else {
        // Measured: a fresh "#" (with the BAM in a buffer) gets buffer 3,
        // the highest one free.
        buffer = free_buffer(true);
    }
    if (buffer < 0 || open_data_channels() >= data_channel_limit) {
        status_.set(DosCode::no_channel);
        return busy;
    }
    buffer_owner_[std::size_t(buffer)] = sa;
    Channel& ch = channels_[std::size_t(sa)];
    ch.kind = Channel::Kind::direct;
    ch.buffer = buffer;
    // The first byte read is the buffer's number; the pointer is then 1.
    // Measured: read before any block command, the channel gives 255 bytes.
    // Choice: the buffer's number, then offsets 1-254, EOI on 254.
    ch.next = std::uint8_t(buffer);
    ch.next_is_last = false;
    ch.held = true;
    ch.pointer = 1;
    ch.last = 0xFE;
    return busy;
}

Nanos Dos1541::open_directory(int sa, std::string_view name, Nanos now) {
    // "$", "$0", "$:pattern", "$0:pattern".
    name.remove_prefix(1);
    std::string pattern;
    char drive = '0';
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        if (colon > 0) drive = name[colon - 1];
        pattern = std::string(name.substr(colon + 1));
    } else if (!name.empty()) {
        drive = name.front();
    }
    if (drive == '1') {
        // Inferred: drive 1 has no disk controller behind it.
        status_.set(DosCode::drive_not_ready);
        return 0;
    }
    DosError error;
    const Nanos busy = ensure_bam(now, error);
    if (error.failed()) {
        status_.set(error);
        return busy;
    }
    // On channel 0 the listing; on any other the directory's sectors as a
    // sequential file from 18/0.
    if (sa == 0)
        return add_busy(
            busy, start_stream(sa, std::make_unique<ListingStream>(disk_, bam_->live(), pattern),
                               now + busy));
    return add_busy(busy,
                    start_stream(sa, std::make_unique<ChainStream>(disk_, 18, 0), now + busy));
}

Nanos Dos1541::open_file(int sa, std::string_view name, Nanos now) {
    const FileSpec spec = parse_file_spec(name);
    if (spec.drive == '1') {
        status_.set(DosCode::drive_not_ready);
        return 0;
    }
    // Secondary 1 saves and 0 loads, whatever the name asks; on the others
    // the mode decides, reading when none is given (an "@" then changes
    // nothing).
    if (sa == 1 || (sa != 0 && (spec.mode == 'W' || spec.mode == 'A')))
        return open_write(sa, spec, now);
    if (spec.pattern.empty()) {
        status_.set(DosCode::syntax_no_file);
        return 0;
    }
    if (open_data_channels() >= data_channel_limit || free_buffer(false) < 0) {
        status_.set(DosCode::no_channel);
        return 0;
    }
    DosError error;
    Nanos busy = ensure_bam(now, error);
    if (error.failed()) {
        status_.set(error);
        return busy;
    }
    const Lookup found = find_file(disk_, now + busy, spec.pattern);
    busy = add_busy(busy, found.busy);
    if (busy == lost_until_reset) return busy;
    if (found.error.failed()) {
        status_.set(found.error);
        return busy;
    }
    if (!found.entry) {
        status_.set(DosCode::file_not_found);
        return busy;
    }
    // LOAD (secondary 0) asks for a program unless a type is given; on the
    // other channels the found file's type is taken unless one is given.
    const char wanted = spec.type ? spec.type : sa == 0 ? 'P' : 0;
    if (wanted && wanted != type_letter(found.entry->type)) {
        status_.set(DosCode::file_type_mismatch);
        return busy;
    }
    if (!(found.entry->type & 0x80) && spec.mode != 'M') {
        status_.set(DosCode::write_file_open);
        return busy;
    }
    // Choice: DEL, REL and the illegal types are read like a sequential
    // file, by their block chain (relative records are not modelled).
    return add_busy(
        busy, start_stream(
                  sa, std::make_unique<ChainStream>(disk_, found.entry->track, found.entry->sector),
                  now + busy));
}

Nanos Dos1541::start_stream(int sa, std::unique_ptr<ByteStream> stream, Nanos now) {
    // Measured: the DOS hands out buffers from the top down.
    const int buffer = free_buffer(true);
    if (buffer < 0 || open_data_channels() >= data_channel_limit) {
        status_.set(DosCode::no_channel);
        return 0;
    }
    // The first block is read, and its first byte fetched, by the OPEN.
    DosError error;
    const TalkByte first = stream->peek(now, error);
    if (first.busy == lost_until_reset) return first.busy;
    if (error.failed()) {
        status_.set(error);
        return first.busy;
    }
    buffer_owner_[std::size_t(buffer)] = sa;
    Channel& ch = channels_[std::size_t(sa)];
    ch.kind = Channel::Kind::stream;
    ch.buffer = buffer;
    ch.stream = std::move(stream);
    return first.busy;
}

}  // namespace sim
