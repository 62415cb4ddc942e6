// The CPU runs ahead of the bus: from each checkpoint (taken when it starts
// a run, and after each instruction that acted on the bus on the bus's
// time) it may read VIA1 and write RAM before the bus has got there. A line
// change that such a read should have seen (or an ATN interrupt it should
// have taken) sends it back to the checkpoint: RAM is restored from the
// journal of its writes, the chips and the disk cursor from the copy, and it
// runs again, its reads now seeing the lines as they were at their times.
#include "drive/board/drive_board.h"

namespace sim::board {

void DriveBoard::save_checkpoint() {
    have_checkpoint_ = true;
    Checkpoint& k = checkpoint_;
    k.cpu = cpu_;
    k.via1 = via1_;
    k.via2 = via2_;
    k.loop = loop_;
    k.next_check = next_check_;
    k.pending_atn_flag = pending_atn_flag_;
    k.next_surface_cycle = next_surface_cycle_;
    k.surface = surface_;
    k.surface_origin = surface_origin_;
    k.surface_next = surface_next_;
    k.in_sync = in_sync_;
    k.so_pending = so_pending_;
    k.last_byte = last_byte_;
    k.last_pc = last_pc_;
    journal_size_ = 0;
    spec_read_latest_ = 0;
}

void DriveBoard::roll_back() {
    if (!have_checkpoint_) return;
    while (journal_size_ > 0) {
        const Undo& u = journal_[--journal_size_];
        ram_[u.address] = u.value;
    }
    const Checkpoint& k = checkpoint_;
    cpu_ = k.cpu;
    via1_ = k.via1;
    via2_ = k.via2;
    loop_ = k.loop;
    next_check_ = k.next_check;
    pending_atn_flag_ = k.pending_atn_flag;
    next_surface_cycle_ = k.next_surface_cycle;
    surface_ = k.surface;
    surface_origin_ = k.surface_origin;
    surface_next_ = k.surface_next;
    in_sync_ = k.in_sync;
    so_pending_ = k.so_pending;
    last_byte_ = k.last_byte;
    last_pc_ = k.last_pc;
    sleeping_ = blocked_ = acted_on_bus_ = false;
    spec_read_latest_ = 0;
    schedule_run(cpu_.cycles);
}

}  // namespace sim::board
