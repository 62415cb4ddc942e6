// Code in the drive and the DOS's memory: while the DOS runs it keeps its
// buffers, the BAM, the job queue and the interleave in structures of its
// own (M-R and M-W reach them there, command.cpp); code started by M-E runs
// on the board's RAM, so they are laid into it when the code starts and
// taken back from it when the code returns. Code and DOS never run at once:
// to every one who looks, the drive has one memory.
#include "drive/cbmdos/dos1541.h"

namespace sim {

namespace {

namespace ram = board::ram;

std::span<std::uint8_t, sector_size> page(board::DriveRam& r, int buffer) {
    return std::span<std::uint8_t, sector_size>(r.data() + board::buffer_address(buffer),
                                                sector_size);
}

}  // namespace

void Dos1541::start_code(Nanos now, std::uint16_t address, CodeHost& host, bool atn_pending) {
    // The disk as written so far is the surface the code reads.
    disk_.settle(now);
    board_.set_write_protected(disk_.write_protected());
    lay_into_ram(now);
    board_.start(now, address, host, atn_pending);
}

Buffer& Dos1541::job_buffer(int slot) {
    return buffer_owner_[std::size_t(slot)] == bam_owner && bam_ ? bam_->buffer()
                                                                 : buffers_[std::size_t(slot)];
}

void Dos1541::lay_into_ram(Nanos now) {
    board::DriveRam& r = board_.ram();
    for (int b = 0; b < buffer_count; ++b) {
        const Buffer& from = job_buffer(b);
        std::copy(from.begin(), from.end(), page(r, b).begin());
    }
    // A job M-W put in the queue that has ended shows its result.
    for (std::size_t i = 0; i < job_ram_.size(); ++i) {
        if (i < buffer_count && job_ram_[i] >= 0x80 && now >= jobs_[i].done_at)
            job_ram_[i] = jobs_[i].result;
        r[ram::job_codes + i] = job_ram_[i];
    }
    r[interleave_address] = std::uint8_t(interleave_);
}

void Dos1541::take_from_ram(Nanos now) {
    board::DriveRam& r = board_.ram();
    for (int b = 0; b < buffer_count; ++b) {
        Buffer& to = job_buffer(b);
        const auto from = page(r, b);
        std::copy(from.begin(), from.end(), to.begin());
    }
    for (std::size_t i = 0; i < job_ram_.size(); ++i) job_ram_[i] = r[ram::job_codes + i];
    // A job the code left waiting the job loop goes on with, as the
    // firmware's interrupt does once the DOS runs again.
    for (int slot = 0; slot < buffer_count; ++slot) {
        jobs_[std::size_t(slot)] = Job{};
        if (job_ram_[std::size_t(slot)] >= 0x80) start_job(slot, now);
    }
    interleave_ = r[interleave_address];
}

}  // namespace sim
