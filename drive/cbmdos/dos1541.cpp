#include "drive/cbmdos/dos1541.h"

namespace sim {

std::unique_ptr<Dos1541> make_drive_dos(D64Image image) {
    return std::make_unique<Dos1541>(std::move(image));
}

Dos1541::Dos1541(D64Image image)
    : disk_(std::move(image)), board_(disk_.image(), disk_.mechanics()) {
    // Code that jumps to the ROM's reset entry starts the DOS afresh; code
    // that returns gives the memory back.
    board_.on_reset([this](Nanos now) { restart(true, now); });
    board_.on_return([this](Nanos now) { take_from_ram(now); });
    // The job queue reads the disk as the DOS's own jobs do (weak sectors
    // included), and a checksum error leaves the same bytes.
    board_.set_read_code([this](int track, int sector) { return disk_.read_code(track, sector); });
    board_.set_surface_code(
        [this](int track, int sector) { return disk_.next_read_code(track, sector); });
    board_.set_read_data([this](int track, int sector, std::uint8_t code) {
        return disk_.data_as_read(track, sector, code);
    });
    board_.set_sector_writer(
        [this](Nanos at, int track, int sector, std::span<const std::uint8_t, 256> data) {
            disk_.put_sector(at, track, sector, data);
        });
    board_.set_write_protected(disk_.write_protected());
    reset(0);
}

void Dos1541::reset(Nanos now) {
    restart(true, now);
    disk_.mechanics().power_on();
}

void Dos1541::halt(Nanos now) {
    disk_.halt(now);
}

void Dos1541::restart(bool cold, Nanos now) {
    // Whatever the controller was still writing stops with the DOS; files
    // open for writing stay as their OPEN left them on the disk.
    disk_.halt(now);
    for (int sa = 0; sa < 15; ++sa) drop_channel(sa);
    buffer_owner_.fill(-1);
    job_ram_.fill(0);
    jobs_.fill(Job{});
    // Choice: a restart forgets the BAM; the next disk access reads it again.
    bam_.reset();
    interleave_ = file_interleave;
    orgsa_ = 0;
    listen_sa_ = talk_sa_ = -1;
    pending_busy_ = 0;
    command_.clear();
    command_too_long_ = command_waiting_ = false;
    // Choice: the speed flag lives in RAM that only the cold path clears.
    // The cold path (power-on, RESET, U:) runs the self-test, which clears
    // the RAM.
    if (cold) {
        fast_serial_ = false;
        board_.power_on();
        for (Buffer& b : buffers_) b.fill(0);
    }
    status_.set(DosCode::dos_version);
    disk_.mechanics().restart(now);
}

// --- The bus side ---------------------------------------------------------

void Dos1541::secondary(std::uint8_t byte, bool listening, Nanos now) {
    if ((byte & 0x60) != 0x60) return;
    const int sa = byte & 0x0F;  // bit 4 is ignored
    orgsa_ = byte;
    listen_sa_ = talk_sa_ = -1;
    if ((byte & 0xF0) == 0xE0) {
        // CLOSE acts at once, while ATN is still low; after TALK the closed
        // channel has nothing to send.
        const DosCode before = status_.code();
        pending_busy_ = add_busy(pending_busy_, close_channel(sa, now));
        // Measured: a CLOSE of channel 2-15 turns the power-on message into
        // OK. Inferred: it leaves an error message for the caller to read.
        // Choice: a CLOSE of 0 or 1 (not measured) keeps the message.
        if (sa >= 2 && status_.code() == before &&
            (before == DosCode::dos_version || before == DosCode::files_scratched))
            status_.set(DosCode::ok);
        if (!listening) talk_sa_ = -2;
        return;
    }
    if (!listening) {
        // TALK + OPEN byte talks on the channel as TALK + DATA does.
        talk_sa_ = sa;
        return;
    }
    listen_sa_ = sa;
    // Choice: a new OPEN name or command starts with an empty command buffer
    // (unless a command is still waiting to run).
    if ((byte & 0x8F) >= 15 && !command_waiting_) {
        command_.clear();
        command_too_long_ = false;
    }
}

bool Dos1541::can_listen() const {
    if (listen_sa_ < 0) return false;
    if ((orgsa_ & 0x8F) >= 15) return true;  // an OPEN name, or channel 15
    const Channel& ch = channels_[std::size_t(listen_sa_)];
    return ch.kind == Channel::Kind::direct || (ch.kind == Channel::Kind::write && !ch.write.dead);
}

void Dos1541::receive(std::uint8_t byte, bool eoi, Nanos now) {
    if (listen_sa_ < 0) return;
    if ((orgsa_ & 0x8F) >= 15) {
        if (command_.size() < command_buffer_size) {
            // The command buffer is RAM ($0200 on): M-W takes its data there.
            board_.ram()[board::ram::command_buffer + command_.size()] = byte;
            command_ += char(byte);
        } else
            command_too_long_ = true;
        // The command waits only once a byte came with EOI.
        if (eoi) command_waiting_ = true;
        return;
    }
    Channel& ch = channels_[std::size_t(listen_sa_)];
    if (ch.kind == Channel::Kind::write) {
        receive_write(ch, byte, now);
        return;
    }
    if (ch.kind != Channel::Kind::direct) return;
    buffers_[std::size_t(ch.buffer)][std::size_t(ch.pointer)] = byte;
    ch.pointer = (ch.pointer + 1) & 0xFF;
    ch.held = false;
}

TalkByte Dos1541::talk_byte(Nanos now) {
    if (talk_sa_ == 15) return {true, status_.byte(), status_.at_end(), 0};
    if (talk_sa_ < 0) return {};
    Channel& ch = channels_[std::size_t(talk_sa_)];
    switch (ch.kind) {
        case Channel::Kind::closed:
        case Channel::Kind::write:  // nothing to send on a file being written
            return {};
        case Channel::Kind::direct:
            if (!ch.held) fetch_direct(ch);
            return {true, ch.next, ch.next_is_last, 0};
        case Channel::Kind::stream: {
            DosError error;
            const TalkByte b = ch.stream->peek(now, error);
            if (error.failed()) status_.set(error);
            return b;
        }
    }
    return {};
}

void Dos1541::talk_advance(Nanos) {
    if (talk_sa_ == 15) {
        status_.advance();
        return;
    }
    if (talk_sa_ < 0) return;
    Channel& ch = channels_[std::size_t(talk_sa_)];
    if (ch.kind == Channel::Kind::direct)
        ch.held = false;
    else if (ch.kind == Channel::Kind::stream)
        ch.stream->advance();
}

IdleResult Dos1541::idle(Nanos now) {
    if (!command_waiting_) return {};
    std::string cmd = std::move(command_);
    // Measured: 41 bytes at most; a 42nd that is a CR does not count.
    const bool too_long =
        command_too_long_ || (cmd.size() > command_buffer_size - 1 &&
                              !(cmd.size() == command_buffer_size && cmd.back() == '\r'));
    command_.clear();
    command_waiting_ = command_too_long_ = false;
    status_.set(DosCode::ok);
    // A trailing CR (last or second-to-last byte) is dropped.
    if (!cmd.empty() && cmd.back() == '\r')
        cmd.pop_back();
    else if (cmd.size() >= 2 && cmd[cmd.size() - 2] == '\r')
        cmd.resize(cmd.size() - 2);
    if (too_long) {
        status_.set(DosCode::syntax_long_line);
        return {};
    }
    const int sa = orgsa_ & 0x0F;
    if ((orgsa_ & 0x80) && sa != 15) return {open(sa, cmd, now), ResetKind::none};
    return command(cmd, now);
}

// --- Channels and buffers -------------------------------------------------

void Dos1541::drop_channel(int sa) {
    Channel& ch = channels_[std::size_t(sa)];
    if (ch.buffer >= 0) buffer_owner_[std::size_t(ch.buffer)] = -1;
    ch = Channel{};
}

Nanos Dos1541::close_channel(int sa, Nanos now) {
    if (sa == 15) {
        // Closing the command channel closes every file as its own CLOSE
        // would, one after the other.
        Nanos busy = 0;
        for (int i = 0; i < 15; ++i) busy = add_busy(busy, close_channel(i, now + busy));
        return busy;
    }
    JobRun run(now);
    Channel& ch = channels_[std::size_t(sa)];
    if (ch.kind == Channel::Kind::write) {
        close_write(ch, run);
    } else if (ch.kind == Channel::Kind::direct) {
        // Measured: closing a "#" channel writes the BAM that B-A and B-F
        // changed.
        if (flush_bam(run)) status_.set(DosCode::ok);
        finish_command(run);
    }
    drop_channel(sa);
    return run.busy();
}

int Dos1541::open_data_channels() const {
    int n = 0;
    for (const auto& ch : channels_) n += ch.kind != Channel::Kind::closed;
    return n;
}

int Dos1541::free_buffer(bool highest) const {
    for (int i = 0; i < buffer_count; ++i) {
        const int b = highest ? buffer_count - 1 - i : i;
        if (buffer_owner_[std::size_t(b)] < 0) return b;
    }
    return -1;
}

int Dos1541::free_buffers() const {
    int n = 0;
    for (const int owner : buffer_owner_) n += owner < 0;
    return n;
}

void Dos1541::fetch_direct(Channel& ch) {
    const Buffer& buf = buffers_[std::size_t(ch.buffer)];
    ch.next = buf[std::size_t(ch.pointer)];
    ch.next_is_last = ch.pointer == ch.last;
    // Past the end the pointer wraps to 1: byte 0 is not sent again.
    ch.pointer = ch.pointer == 0xFF ? 1 : ch.pointer + 1;
    ch.held = true;
}

Nanos Dos1541::ensure_bam(Nanos now, DosError& error) {
    return bam_ ? 0 : read_bam(now, error);
}

Nanos Dos1541::read_bam(Nanos now, DosError& error) {
    for (int b = 0; b < buffer_count; ++b)
        if (buffer_owner_[std::size_t(b)] == bam_owner) buffer_owner_[std::size_t(b)] = -1;
    bam_.reset();
    // Choice: the BAM takes the highest free buffer.
    const int buffer = free_buffer(true);
    if (buffer < 0) {
        error = {DosCode::no_channel, 0, 0};
        return 0;
    }
    const SectorRead r = disk_.read(now, 18, 0);
    if (r.error.failed()) {
        error = r.error;
        return r.busy;
    }
    buffer_owner_[std::size_t(buffer)] = bam_owner;
    bam_.emplace(r.data);
    // The disk's ID, which jobs compare headers with, comes with the BAM.
    board_.ram()[board::ram::disk_id] = r.data[0xA2];
    board_.ram()[board::ram::disk_id + 1] = r.data[0xA3];
    board_.follow_bam_id();
    return r.busy;
}

// --- Disk jobs --------------------------------------------------------------

bool Dos1541::bam_for_writing(JobRun& run) {
    DosError error;
    run.at += ensure_bam(run.at, error);
    if (error.failed()) {
        run.error = error;
        return false;
    }
    // The DOS writes only to a disk of its own format.
    const std::uint8_t version = bam_->buffer()[2];
    if (version != 0x41 && version != 0x00) {
        run.error = {DosCode::dos_version, 0, 0};
        return false;
    }
    return true;
}

bool Dos1541::read_block(JobRun& run, Block b, Buffer& out) {
    const SectorRead r = disk_.read(run.at, b.track, b.sector);
    run.at += r.busy;
    if (r.error.failed()) {
        run.error = r.error;
        return false;
    }
    std::copy(r.data.begin(), r.data.end(), out.begin());
    return true;
}

bool Dos1541::write_block(JobRun& run, Block b, const Buffer& data) {
    const JobResult r = disk_.write(run.at, b.track, b.sector, data);
    run.at += r.busy;
    if (!r.error.failed()) return true;
    run.error = r.error;
    // Choice: a write that failed leaves the BAM in RAM unsure: the DOS
    // reads it afresh at its next access (on a protected disk, the disk as
    // it was).
    if (r.error.code == DosCode::write_protect_on && disk_.write_protected()) {
        for (int& owner : buffer_owner_)
            if (owner == bam_owner) owner = -1;
        bam_.reset();
    }
    return false;
}

bool Dos1541::write_bam(JobRun& run) {
    const Buffer copy = bam_->buffer();
    return write_block(run, {directory_track, 0}, copy);
}

bool Dos1541::flush_bam(JobRun& run, bool even_if_clean) {
    if (!bam_ || (!bam_->dirty() && !even_if_clean)) return false;
    const Buffer live = bam_->live();
    bam_->written();
    return write_block(run, {directory_track, 0}, live);
}

bool Dos1541::next_dir_sector(JobRun& run, DirWalk& walk, Buffer& out, Block& where) {
    if (walk.done || walk.at.track == 0) return false;
    if (walk.loop.fruitless_lap(walk.at.track, walk.at.sector)) {
        // The chain loops: the DOS follows it for ever.
        run.lost = true;
        return false;
    }
    where = walk.at;
    if (!read_block(run, walk.at, out)) return false;
    // A link to sector 0 ends the directory: that sector is read, but none
    // of its entries count (as in the listing and the search).
    if (where.sector == 0) {
        walk.done = true;
        return false;
    }
    walk.at = {out[0], out[1]};
    return true;
}

Nanos Dos1541::finish_command(const JobRun& run) {
    if (run.error.failed()) status_.set(run.error);
    return run.busy();
}

}  // namespace sim
