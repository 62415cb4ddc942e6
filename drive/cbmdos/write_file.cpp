// A file open for writing: its bytes into the buffer, a block allocated as
// each buffer fills and written as the next byte comes, and its CLOSE (the
// last block, the entry closed with its count, the BAM).
#include "drive/cbmdos/dir_entry.h"
#include "drive/cbmdos/dos1541.h"

namespace sim {

namespace {
constexpr int block_data_start = 2;  // bytes 0-1 are the link
}  // namespace

void Dos1541::receive_write(Channel& ch, std::uint8_t byte, Nanos now) {
    WriteFile& f = ch.write;
    if (f.dead) return;
    Buffer& buf = buffers_[std::size_t(ch.buffer)];
    if (f.full) {
        // The first byte of the next block: the full one goes to the disk.
        // The byte goes into the buffer the block before went from, once
        // the disk is done with it (measured: at the bus's pace a block's
        // write is over before the next block's bytes are in).
        if (f.last_write_end > now) pending_busy_ = add_busy(pending_busy_, f.last_write_end - now);
        const JobResult r = disk_.write(now, f.full->track, f.full->sector, buf);
        f.last_write_end = now + r.busy;
        f.full.reset();
        ++f.blocks;
        if (r.error.failed()) {
            // Choice: a block that cannot be written ends the file's writing.
            status_.set(r.error);
            f.dead = true;
            return;
        }
        f.pointer = block_data_start;
    }
    buf[std::size_t(f.pointer++)] = byte;
    if (f.pointer < int(sector_size)) return;
    // The buffer is full: the next block is allocated now, its place linked
    // from this one. Measured: with no block left the channel is dead, and
    // this block is never written.
    const auto next = bam_ ? next_file_block(*bam_, f.current, interleave_) : std::nullopt;
    if (!next) {
        status_.set(DosCode::disk_full, 0, 0);
        f.dead = true;
        return;
    }
    // Measured: a file entering a track writes the BAM (cached tracks zero).
    if (bam_->allocate(next->track, next->sector))
        disk_.write(now, directory_track, 0, bam_->buffer());
    buf[0] = std::uint8_t(next->track), buf[1] = std::uint8_t(next->sector);
    f.full = f.current;
    f.current = *next;
    if (bam_->blocks_free() < 3) status_.set(DosCode::disk_full, next->track, next->sector);
}

void Dos1541::close_write(Channel& ch, JobRun& run) {
    WriteFile& f = ch.write;
    // Measured: after the disk filled up, CLOSE writes nothing.
    if (f.dead || !bam_) return;
    Buffer& buf = buffers_[std::size_t(ch.buffer)];
    Block last = f.current;
    if (f.full) {
        // Measured: no byte came after the last full block (a file of a
        // whole number of blocks), so that block is the last, "00 FF"; the
        // one allocated after it stays allocated, unused.
        last = *f.full;
        buf[0] = 0, buf[1] = 0xFF;
    } else {
        // Measured: an empty file is one block holding a CR.
        if (f.pointer == block_data_start) buf[std::size_t(f.pointer++)] = 0x0D;
        buf[0] = 0, buf[1] = std::uint8_t(f.pointer - 1);
    }
    auto fail = [&] { finish_command(run); };  // the CLOSE's time is the caller's
    if (!write_block(run, last, buf)) return fail();
    ++f.blocks;
    // The entry's sector read again, closed with the count. Replacing, the
    // old chain is freed first (the BAM written before and after).
    const Block dir{f.entry.track, f.entry.sector};
    if (!read_block(run, dir, buf)) return fail();
    const auto e = entry_in(buf, f.entry.slot);
    if (f.replacing) {
        if (!flush_bam(run, true)) return fail();
        if (!free_chain(run, {e[entry_at::track], e[entry_at::sector]})) return fail();
        if (!flush_bam(run, true)) return fail();
        e[entry_at::track] = std::uint8_t(f.first.track);
        e[entry_at::sector] = std::uint8_t(f.first.sector);
        e[entry_at::replace_track] = e[entry_at::replace_sector] = 0;
    }
    e[entry_at::type] = std::uint8_t(type_closed | f.type);
    put_entry_blocks(e, f.blocks);
    if (!write_block(run, dir, buf)) return fail();
    if (!f.replacing && bam_->dirty() && !flush_bam(run)) return fail();
    status_.set(DosCode::ok);
}

bool Dos1541::free_chain(JobRun& run, Block first) {
    Buffer block;
    ChainLoopWatch seen;
    for (Block b = first; b.track != 0; b = {block[0], block[1]}) {
        // Choice: a block met again, or one already free, ends the walk (a
        // chain that loops would otherwise be followed for ever).
        if (seen.fruitless_lap(b.track, b.sector)) break;
        if (!read_block(run, b, block)) return false;
        if (DosBam::covers(b.track) && !bam_->is_free(b.track, b.sector))
            bam_->release(b.track, b.sector);
        else if (DosBam::covers(b.track))
            break;
    }
    return true;
}

}  // namespace sim
