// Commands on channel 15: the name of an OPEN 15, or data written to it.
#include <algorithm>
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
                memory_read(cmd, now);
                return {};
            }
            if (cmd.size() >= 3 && cmd.substr(0, 3) == "M-W") {
                memory_write(now);
                return {};
            }
            if (cmd.size() >= 3 && cmd.substr(0, 3) == "M-E") {
                // Measured: the message is OK before the code runs; extra
                // bytes are ignored. The address is the command buffer's
                // bytes 3 and 4, whatever a short command left there.
                const board::DriveRam& ram = board_.ram();
                IdleResult r;
                r.run_code = true;
                r.code_address = std::uint16_t(ram[board::ram::command_buffer + 3] |
                                               ram[board::ram::command_buffer + 4] << 8);
                return r;
            }
            status_.set(DosCode::syntax_invalid_command);
            return {};
        default:
            status_.set(DosCode::syntax_invalid_command);
            return {};
    }
}

// "M-R" lo hi [count]: the next read of channel 15 gives the bytes of drive
// memory, then a CR with EOI (measured). Measured, reading on without a new
// command does not give the message; choice: it does here (a program that
// counts on it is wrong on the drive, not here). The memory:
// the job queue, the five buffers at $0300-$07FF (a direct channel's
// contents, a write file's buffer and the BAM; a file read or the directory
// keeps no copy there), the interleave at $69, the rest of the board's RAM,
// the VIAs' registers, and the ROM's documented bytes (rom_bytes.h); other
// addresses read 0. A count not given is 1; a count of 0 is 256.
void Dos1541::memory_read(std::string_view cmd, Nanos now) {
    std::uint16_t address = std::uint16_t(std::uint8_t(cmd[3]) | std::uint8_t(cmd[4]) << 8);
    const int count = cmd.size() > 5 ? (std::uint8_t(cmd[5]) ? std::uint8_t(cmd[5]) : 256) : 1;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i, ++address) bytes.push_back(memory_byte(address, now));
    bytes.push_back('\r');
    status_.answer(std::move(bytes));
}

// "M-W" lo hi count bytes...: into drive memory, as M-R reads it; the
// chips' registers and ROM space take nothing. Measured: a count of 0
// writes one byte, and a count beyond the bytes sent writes what the
// command buffer holds from before (the data comes from it, $0206 on;
// measured: 5 at $69 gives a file the chain 17/0, 5, 10, 15, 20, 3 ...).
void Dos1541::memory_write(Nanos now) {
    board::DriveRam& ram = board_.ram();
    constexpr std::uint16_t command = board::ram::command_buffer;
    std::uint16_t address = std::uint16_t(ram[command + 3] | ram[command + 4] << 8);
    const int count = ram[command + 5] ? ram[command + 5] : 1;
    for (int i = 0; i < count; ++i, ++address) {
        const std::uint8_t value = ram[std::size_t(command + 6 + i) % board::ram_size];
        if (address == interleave_address) {
            interleave_ = value;
        } else if (address < job_ram_.size()) {
            job_ram_[address] = value;
            if (address < buffer_count) start_job(address, now);
        } else if (address >= 0x0300 && address < 0x0800) {
            const int buffer = (address >> 8) - 3;
            const std::size_t offset = address & 0xFF;
            if (buffer_owner_[std::size_t(buffer)] == bam_owner && bam_)
                bam_->buffer()[offset] = value;
            else
                buffers_[std::size_t(buffer)][offset] = value;
        } else if (address < board::ram_size) {
            ram[address] = value;
        }
    }
}

namespace {

// A job's result code for the error the DOS would report: 20-29 are the
// codes $02-$0B, 74 is $0F.
std::uint8_t job_code_for(DosCode code) {
    const int number = int(code);
    if (number >= 20 && number <= 29) return std::uint8_t(number - 18);
    if (code == DosCode::drive_not_ready) return 0x0F;
    return 0x01;
}

}  // namespace

// A job code stored in the queue: read ($80), write ($90, with its
// verify), verify ($A0) or seek ($B0) on the track and sector beside it,
// run as the controller runs a job, without the DOS's retries. Choice: it
// starts at the store (the controller's next interrupt is in the
// mechanics' timing) and its result shows once the job is over; other job
// codes end at once with $01.
void Dos1541::start_job(int slot, Nanos now) {
    const std::uint8_t code = job_ram_[std::size_t(slot)];
    if (code < 0x80) return;
    const int track = job_ram_[std::size_t(6 + 2 * slot)];
    const int sector = job_ram_[std::size_t(7 + 2 * slot)];
    Job& job = jobs_[std::size_t(slot)];
    job.done_at = now;
    job.result = 0x01;
    if (code & 0x01) {
        job.result = 0x0F;  // drive 1
        return;
    }
    if ((code & 0xF0) == 0x80) {
        const SectorRead r = disk_.read(now, track, sector, 1);
        job.done_at = now + r.busy;
        job.result = r.error.failed() ? job_code_for(r.error.code) : 0x01;
        if (!r.error.failed() || r.error.code == DosCode::read_error_checksum)
            std::copy(r.data.begin(), r.data.end(), buffers_[std::size_t(slot)].begin());
    } else if ((code & 0xF0) == 0x90) {
        const JobResult r = disk_.write(now, track, sector, job_buffer(slot), true, 1);
        job.done_at = now + r.busy;
        job.result = r.error.failed() ? job_code_for(r.error.code) : 0x01;
    } else if ((code & 0xF0) == 0xA0) {
        // The block compared as it passes: a damaged one differs.
        const SectorRead r = disk_.read(now, track, sector, 1);
        const auto buffer = job_buffer(slot);
        job.done_at = now + r.busy;
        if (!r.error.failed())
            job.result = std::equal(r.data.begin(), r.data.end(), buffer.begin()) ? 0x01 : 0x07;
        else if (r.error.code >= DosCode::read_error_data &&
                 r.error.code <= DosCode::read_error_decoding)
            job.result = 0x07;
        else
            job.result = job_code_for(r.error.code);
    } else if ((code & 0xF0) == 0xB0) {
        job.done_at = now + disk_.mechanics().run_job(now, track, 0, 17, JobTry::read);
    }
}

std::uint8_t Dos1541::memory_byte(std::uint16_t address, Nanos now) const {
    if (address >= rom_start) return rom_byte(address);
    // The rest of the RAM and the chips as the board holds them.
    if (address >= board::ram_size ||
        (address >= job_ram_.size() && address < 0x0300 && address != interleave_address))
        return board_.peek(address);
    if (address == interleave_address) return std::uint8_t(interleave_);
    if (address < buffer_count) {
        const Job& job = jobs_[address];
        if (job_ram_[address] >= 0x80 && now >= job.done_at) return job.result;
        return job_ram_[address];
    }
    if (address < job_ram_.size()) return job_ram_[address];
    if (address < 0x0300 || address >= 0x0800) return 0;
    const int buffer = (address >> 8) - 3;
    const std::size_t offset = address & 0xFF;
    if (buffer_owner_[std::size_t(buffer)] == bam_owner && bam_) return bam_->buffer()[offset];
    return buffers_[std::size_t(buffer)][offset];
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
    Channel& ch = *chp;
    if (r.error.failed()) {
        // Choice: the channel's pointers stay as they were. A checksum
        // error leaves the decoded bytes in the buffer (measured: the
        // buffer is still filled); the other errors come before the data,
        // and the buffer keeps what it held.
        if (r.error.code == DosCode::read_error_checksum)
            std::copy(r.data.begin(), r.data.end(), buffers_[std::size_t(ch.buffer)].begin());
        status_.set(r.error);
        return r.busy;
    }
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
