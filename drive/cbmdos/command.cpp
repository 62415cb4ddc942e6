// Commands on channel 15: the name of an OPEN 15, or data written to it.
#include <vector>

#include "drive/cbmdos/dos1541.h"
#include "drive/cbmdos/params.h"
#include "drive/cbmdos/rom_bytes.h"

namespace sim {

IdleResult Dos1541::command(std::string_view cmd, Nanos now) {
    if (cmd.empty()) {
        status_.set(DosCode::syntax_invalid_command);
        return {};
    }
    switch (cmd.front()) {
        case 'I': {
            // Measured: "I1" asks for drive 1, which has no mechanism.
            if (cmd.size() > 1 && cmd[1] == '1') {
                status_.set(DosCode::drive_not_ready);
                return {};
            }
            // Initialise: read the BAM (the ID and free count come with it).
            // Measured: a file open for writing is dropped without a write
            // (its splat stays), and BAM changes not yet written are lost.
            for (int sa = 0; sa < 15; ++sa)
                if (channels_[std::size_t(sa)].kind == Channel::Kind::write) drop_channel(sa);
            DosError error;
            const Nanos busy = read_bam(now, error);
            if (error.failed()) status_.set(error);
            return {busy, ResetKind::none};
        }
        case 'U':
            return user_command(cmd, now);
        case 'B':
            return block_command(cmd, now);
        case 'N':
            return {format(cmd, now), ResetKind::none};
        case 'S':
            return {scratch(cmd, now), ResetKind::none};
        case 'R':
            return {rename(cmd, now), ResetKind::none};
        case 'V':
            return {validate(now), ResetKind::none};
        case 'C':
            // Choice: copying files is not modelled; a protected disk
            // refuses it as any write.
            status_.set(disk_.write_protected() ? DosCode::write_protect_on
                                                : DosCode::syntax_invalid_command);
            return {};
        case 'P':
            // Measured: 70. Relative files are not modelled, so no channel
            // is ever one that P could position.
            status_.set(DosCode::no_channel);
            return {};
        case 'M':
            if (cmd.size() >= 5 && cmd.substr(0, 3) == "M-R") {
                memory_read(cmd);
                return {};
            }
            if (cmd.size() >= 6 && cmd.substr(0, 3) == "M-W") {
                memory_write(cmd);
                return {};
            }
            // Choice: running drive code (M-E) is not modelled here.
            status_.set(DosCode::syntax_invalid_command);
            return {};
        default:
            status_.set(DosCode::syntax_invalid_command);
            return {};
    }
}

// "M-R" lo hi [count]: the next read of channel 15 gives the bytes of drive
// memory, then a CR with EOI (measured). Choice: the model holds the five
// buffers at $0300-$07FF (a direct channel's contents, a write file's buffer
// and the BAM; a file read or the directory keeps no copy there), the
// interleave at $69, the write-protect sensor (PB4 of $1C00, 0 when the
// tab is covered; the port's other bits read 0) and the ROM's documented
// bytes (rom_bytes.h); other addresses read 0. A count not given is 1; a count of 0 is 256.
void Dos1541::memory_read(std::string_view cmd) {
    std::uint16_t address = std::uint16_t(std::uint8_t(cmd[3]) | std::uint8_t(cmd[4]) << 8);
    const int count = cmd.size() > 5 ? (std::uint8_t(cmd[5]) ? std::uint8_t(cmd[5]) : 256) : 1;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i, ++address) bytes.push_back(memory_byte(address));
    bytes.push_back('\r');
    status_.answer(std::move(bytes));
}

std::uint8_t Dos1541::memory_byte(std::uint16_t address) const {
    if (address == interleave_address) return std::uint8_t(interleave_);
    if (address == sensor_port_address) return disk_.write_protected() ? 0x00 : 0x10;
    if (address >= rom_start) return rom_byte(address);
    if (address < 0x0300 || address >= 0x0800) return 0;
    const int buffer = (address >> 8) - 3;
    const std::size_t offset = address & 0xFF;
    if (buffer_owner_[std::size_t(buffer)] == bam_owner && bam_) return bam_->buffer()[offset];
    return buffers_[std::size_t(buffer)][offset];
}

// "M-W" lo hi count bytes...: into drive memory. Choice: as M-R reads it,
// the buffers and the interleave at $69 (measured: 5 there gives a file the
// chain 17/0, 5, 10, 15, 20, 3 ...); other addresses keep nothing. Fewer
// bytes than the count: those given are written.
void Dos1541::memory_write(std::string_view cmd) {
    std::uint16_t address = std::uint16_t(std::uint8_t(cmd[3]) | std::uint8_t(cmd[4]) << 8);
    const std::size_t count = std::uint8_t(cmd[5]);
    for (std::size_t i = 6; i < cmd.size() && i - 6 < count; ++i, ++address) {
        const std::uint8_t value = std::uint8_t(cmd[i]);
        if (address == interleave_address) {
            interleave_ = value;
        } else if (address >= 0x0300 && address < 0x0800) {
            const int buffer = (address >> 8) - 3;
            const std::size_t offset = address & 0xFF;
            if (buffer_owner_[std::size_t(buffer)] == bam_owner && bam_)
                bam_->buffer()[offset] = value;
            else
                buffers_[std::size_t(buffer)][offset] = value;
        }
    }
}

IdleResult Dos1541::user_command(std::string_view cmd, Nanos now) {
    // Measured: "U" alone takes its table entry from whatever byte follows
    // in the command buffer and jumps into RAM: the drive is lost.
    if (cmd.size() < 2) return {lost_until_reset, ResetKind::none};
    // The second character picks the entry of the user table: U1 = UA, ...
    switch ((std::uint8_t(cmd[1]) - 1) & 0x0F) {
        case 0:
            return {block_read(cmd, false, now), ResetKind::none};  // U1, UA
        case 1:                                                     // U2, UB
            return {block_write(cmd, false, now), ResetKind::none};
        case 8:  // U9, UI
            if (cmd.size() > 2 && (cmd[2] == '+' || cmd[2] == '-')) {
                fast_serial_ = cmd[2] == '-';
                return {};
            }
            restart(false, now);
            return {0, ResetKind::warm};  // the engine times the restart
        case 9:                           // U:, UJ
            restart(true, now);
            return {0, ResetKind::cold};
        case 15:  // U0: resets the user table, which is not modelled
            return {};
        default:
            // Choice: U3-U8 jump into buffer RAM at $0500; running drive
            // code is not modelled.
            status_.set(DosCode::syntax_invalid_command);
            return {};
    }
}

IdleResult Dos1541::block_command(std::string_view cmd, Nanos now) {
    const auto dash = cmd.find('-');
    if (dash == std::string_view::npos || dash + 1 >= cmd.size()) {
        status_.set(DosCode::syntax_invalid_command);
        return {};
    }
    switch (cmd[dash + 1]) {
        case 'R':
            return {block_read(cmd, true, now), ResetKind::none};
        case 'P':
            return {block_pointer(cmd), ResetKind::none};
        case 'W':
            return {block_write(cmd, true, now), ResetKind::none};
        case 'A':
            return {block_allocate(cmd, true, now), ResetKind::none};
        case 'F':
            return {block_allocate(cmd, false, now), ResetKind::none};
        default:
            // Choice: B-E (execute) is not modelled.
            status_.set(DosCode::syntax_invalid_command);
            return {};
    }
}

Nanos Dos1541::block_read(std::string_view cmd, bool counted, Nanos now) {
    const auto p = parse_block_params(cmd);
    if (!p) {
        status_.set(DosCode::syntax_error);
        return 0;
    }
    const int drive = p->values[1];
    const int track = p->values[2], sector = p->values[3];
    Channel* chp = block_channel(p->values[0]);
    if (!chp) return 0;
    // The block commands read tracks 1-35 only, whatever the image holds.
    if (track < 1 || track > 35 || sector >= D64Image::sectors_in_track(track)) {
        status_.set(DosCode::illegal_track_sector, track, sector);
        return 0;
    }
    if (drive != 0) {
        // Inferred: the job for drive 1 fails at once with "no drive".
        status_.set(DosCode::drive_not_ready, track, sector);
        return disk_.mechanics().run_job(now, track, sector, 17, JobTry::no_drive);
    }
    const SectorRead r = disk_.read(now, track, sector);
    if (r.error.failed()) {
        // The channel's pointers stay as they were.
        status_.set(r.error);
        return r.busy;
    }
    Channel& ch = *chp;
    std::copy(r.data.begin(), r.data.end(), buffers_[std::size_t(ch.buffer)].begin());
    if (counted) {
        // B-R: byte 0 counts the bytes that follow; choice: a count of 0
        // ends at 255 as U1 does.
        ch.last = r.data[0] ? r.data[0] : 0xFF;
        ch.pointer = 1;
    } else {
        ch.last = 0xFF;
        ch.pointer = 0;
    }
    ch.held = false;
    return r.busy;
}

Channel* Dos1541::block_channel(int sa) {
    // Choice: the channel must be an open direct ("#") channel.
    if (sa < 2 || sa > 13 || channels_[std::size_t(sa)].kind != Channel::Kind::direct) {
        status_.set(DosCode::no_channel);
        return nullptr;
    }
    return &channels_[std::size_t(sa)];
}

Nanos Dos1541::block_pointer(std::string_view cmd) {
    const auto p = parse_block_params(cmd);
    if (!p) {
        status_.set(DosCode::syntax_error);
        return 0;
    }
    const int sa = p->values[0];
    if (sa < 2 || sa > 14 || channels_[std::size_t(sa)].kind != Channel::Kind::direct) {
        status_.set(DosCode::no_channel);
        return 0;
    }
    Channel& ch = channels_[std::size_t(sa)];
    ch.pointer = p->values[1] & 0xFF;
    ch.held = false;
    return 0;
}

}  // namespace sim
