// Validate ("V"): the BAM built afresh from the directory. Every directory
// sector and every block of every closed file is read and marked used; a
// splat's entry goes (its blocks come free); the BAM is written once.
#include "drive/cbmdos/dir_entry.h"
#include "drive/cbmdos/dos1541.h"

namespace sim {

namespace {
// Calibrated: the DOS's own work in a validate, for each closed file's
// entry and for each block it marks (not measured apart). With them a
// validate of 4 files with 236 blocks takes the measured 31.5 s, and one of
// 144 one-block files 109.7 s.
constexpr Nanos validate_entry_time = 50_ms;
constexpr Nanos validate_block_time = 5_ms;
}  // namespace

Nanos Dos1541::validate(Nanos now) {
    JobRun run(now);
    if (!bam_for_writing(run)) return finish_command(run);
    DosBam fresh = *bam_;
    fresh.clear_bitmaps();
    // Choice: a block met a second time (a chain that loops, two files
    // sharing a block) stops the validate with 71 and that block, before
    // the BAM is written.
    auto mark = [&](Block b) {
        if (!DosBam::covers(b.track)) return true;
        if (!fresh.is_free(b.track, b.sector)) {
            run.error = {DosCode::dir_error, b.track, b.sector};
            return false;
        }
        fresh.mark_used(b.track, b.sector);
        return true;
    };
    Buffer block;
    auto follow = [&](Block b) {
        run.at += validate_entry_time;
        for (; b.track != 0; b = {block[0], block[1]}) {
            if (!mark(b) || !read_block(run, b, block)) return false;
            run.at += validate_block_time;
        }
        return true;
    };
    Buffer dir;
    DirWalk walk;
    Block where;
    while (next_dir_sector(run, walk, dir, where)) {
        if (!mark(where)) return finish_command(run);
        for (int slot = 0; slot < dir_slots; ++slot) {
            const auto e = entry_in(dir, slot);
            const std::uint8_t type = e[entry_at::type];
            if (type == 0) continue;
            if (!(type & type_closed)) {
                // Measured: the splat goes at once, its sector written.
                e[entry_at::type] = 0;
                if (!write_block(run, where, dir)) return finish_command(run);
                continue;
            }
            if (!follow({e[entry_at::track], e[entry_at::sector]})) return finish_command(run);
            if ((type & type_nibble) == type_relative && e[entry_at::side_track] &&
                !follow({e[entry_at::side_track], e[entry_at::side_sector]}))
                return finish_command(run);
            // The search goes on in this sector, read again.
            if (!read_block(run, where, dir)) return finish_command(run);
        }
    }
    if (!run.ok()) return finish_command(run);
    *bam_ = fresh;
    if (!flush_bam(run, true)) return finish_command(run);
    return run.busy();
}

}  // namespace sim
