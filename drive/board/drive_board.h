// The drive's board for code uploaded into the drive: the 6502 with the
// drive's 2 KB of RAM (the same memory the DOS model keeps its buffers in),
// VIA1 on the serial bus, VIA2 on the disk, and the firmware's interrupt
// (its ATN flag and its job loop) modelled, since there is no ROM.
//
// The CPU runs only while uploaded code runs (from M-E until it returns,
// resets the drive or stops), and on the bus's timeline: it runs ahead of
// the bus in slices, as bus events, and stops where what it does next
// depends on the outside or is seen from outside:
// - every access to VIA1 (the bus lines, the ATN flag) happens at its own
//   time on the bus: an instruction that would make one ahead of the bus is
//   undone and run again when the bus gets there;
// - while an ATN interrupt can be taken (I clear, CA1 enabled) the CPU runs
//   no further ahead than the interrupt's delay, so that a PC's ATN is
//   taken at the cycle it would be;
// - the firmware's interrupt starts at its own time (it looks at the flags).
// The disk, VIA2 and the timers are the board's own and need no stop.
//
// What the board models, and what it does not, is listed in
// drive/board/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "drive/board/disk_surface.h"
#include "drive/board/drive_memory.h"
#include "drive/board/via6522.h"
#include "drive/bus/bus.h"
#include "drive/disk/d64_image.h"
#include "drive/disk/disk_mechanics.h"
#include "drive/engine/code_host.h"
#include "drive/m6502/cpu6502.h"

namespace sim::board {

class DriveBoard final : public BusListener, private Bus::Waker {
  public:
    // The disk in the drive and its mechanics (rotation, head, motor), shared
    // with the DOS model; both must outlive the board.
    DriveBoard(const D64Image& image, DiskMechanics& mechanics);
    ~DriveBoard() override;
    DriveBoard(const DriveBoard&) = delete;
    DriveBoard& operator=(const DriveBoard&) = delete;

    // The RAM, for the DOS model while no code runs. While code runs, write
    // it with poke, which a loop waiting on RAM sees.
    DriveRam& ram() { return ram_; }
    const DriveRam& ram() const { return ram_; }
    void poke(std::uint16_t address, std::uint8_t value);
    // Memory as M-R reads it: RAM, the VIAs' registers (without the side
    // effects of a read), ROM space as drive_memory.h documents it.
    std::uint8_t peek(std::uint16_t address) const;

    // Power-on: RAM cleared, the chips reset, no code running.
    void power_on();

    // M-E: the code at `address` runs from `at` on `host`'s bus. With
    // `atn_pending` the firmware's ATN flag ($7C) is set already.
    void start(Nanos at, std::uint16_t address, CodeHost& host, bool atn_pending = false);
    // The code is gone (RESET, power off): nothing more happens.
    void stop();
    bool running() const { return running_; }

    // Why the drive stopped (code it could not run), or empty.
    const std::string& stop_reason() const { return stop_reason_; }
    // Told once when the drive stops so.
    void on_stop(std::function<void(const std::string&)> observer) {
        stop_observer_ = std::move(observer);
    }
    // Told when code jumps to the reset entry, before the host restarts the
    // drive: the DOS model starts afresh (RAM is cleared already).
    void on_reset(std::function<void(Nanos)> observer) { reset_observer_ = std::move(observer); }
    // Told when code returns to the DOS, before the bus engine takes over.
    void on_return(std::function<void(Nanos)> observer) { return_observer_ = std::move(observer); }

    // How a read of a sector comes out, asked once for each read a job
    // makes (a weak sector fails its first reads). Default: the image's
    // error byte. Codes that are no read error read as good.
    void set_read_code(std::function<std::uint8_t(int track, int sector)> source) {
        read_code_ = std::move(source);
    }
    // What a sector shows on the surface (asked when the code starts and a
    // track is first read, without counting a read), and the bytes a read
    // with a code leaves: by default the image's.
    void set_surface_code(std::function<std::uint8_t(int track, int sector)> source) {
        look_.code = std::move(source);
    }
    void set_read_data(
        std::function<std::span<const std::uint8_t, 256>(int track, int sector, std::uint8_t code)>
            source) {
        look_.data = std::move(source);
    }
    // The disk's write-protect tab (PB4; a write job gives $08).
    void set_write_protected(bool covered) { write_protected_ = covered; }
    // Where a write job ($90) puts its bytes: the disk's sector written at
    // `at` (the board then shows the track anew). Without one such a job on
    // an unprotected disk stops the drive as one it does not run.
    void set_sector_writer(
        std::function<void(Nanos at, int track, int sector, std::span<const std::uint8_t, 256>)>
            writer) {
        sector_writer_ = std::move(writer);
    }
    // The headers carry the ID the disk was formatted with, which a block
    // written to 18/0 does not change; the image keeps no header ID, so the
    // board takes the BAM's (18/0 $A2/$A3). Once a write job has written
    // 18/0 the headers keep the ID they had, until the DOS reads the BAM
    // again (and takes its ID for the jobs, $12/$13): then they follow it.
    void follow_bam_id() { header_id_held_ = false; }

    // The CPU, and the bus time of its next cycle (for tests).
    const m6502::Cpu& cpu() const { return cpu_; }
    Nanos cpu_time() const { return time_of(cpu_.cycles); }
    // The track of the disk as the head reads it (rendered on first use).
    const TrackSurface& track_surface(int track);

    void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override;

    // The core's bus. RAM inline; the rest in board_io.cpp.
    std::uint8_t read(std::uint16_t address) {
        if (address < ram_size) return ram_[address];
        return read_io(address);
    }
    void write(std::uint16_t address, std::uint8_t value) {
        mark_dirty();
        if (address < ram_size) {
            journal_[journal_size_++] = {address, ram_[address]};
            ram_[address] = value;
            return;
        }
        write_io(address, value);
    }

  private:
    // ---- time (drive_board.cpp). The CPU's cycle c is at origin_ + c us.
    Nanos time_of(Cycles c) const { return Nanos(origin_ + std::int64_t(c) * 1000); }
    Cycles cycle_at_or_after(std::int64_t t) const {
        return t <= origin_ ? 0 : Cycles((t - origin_ + 999) / 1000);
    }
    Cycles cycle_at_or_before(std::int64_t t) const {
        return t <= origin_ ? 0 : Cycles((t - origin_) / 1000);
    }

    // ---- the CPU on the bus (drive_board.cpp)
    void wake() override { run(); }
    void run();
    void schedule_run(Cycles c);
    void update_inputs(Cycles c);
    // Running ahead of the bus (speculation.cpp): the state the CPU ran
    // from, and back to it when the bus proves a read ahead of it wrong.
    void save_checkpoint();
    void roll_back();
    // The CPU fetched at `pc`, outside RAM: what the ROM would do there.
    void fetch_outside_ram();
    void end_code(CodeEnd how);
    void halt(const std::string& reason);
    // Wait loops (drive_board.cpp).
    bool loop_repeats(const m6502::Cpu& before, bool clean_step);
    // Something a loop's pass did that a wait cannot repeat for it.
    void mark_dirty() {
        loop_.clean = false;
        ++dirt_;
    }
    bool wait_in_loop(Cycles horizon);
    void wake_from_wait();

    // ---- I/O (board_io.cpp)
    std::uint8_t read_io(std::uint16_t address);
    void write_io(std::uint16_t address, std::uint8_t value);
    // VIA1 access ahead of the bus: undo the instruction, run it again then.
    bool ahead_of_bus();
    std::uint8_t via1_pins() const;
    void via1_outputs();
    void via2_port_written(Cycles c);
    std::uint8_t disk_id1() const;
    std::uint8_t disk_id2() const;

    // ---- the disk under the head (board_disk.cpp)
    void surface_changed(Cycles c);
    void surface_catch_up(Cycles c);
    // VIA2's input pins (PB4 write protect, PB7 sync) as they are now.
    std::uint8_t via2_pins_now() const;

    // ---- the firmware's interrupt and job loop (job_loop.cpp)
    void interrupt_entry();
    void interrupt_return();
    struct Pass {
        Nanos end;        // the handler returns
        Nanos reload_at;  // it reloads the job clock (VIA2 timer 1)
    };
    Pass job_pass(Nanos t);
    Pass serve_on_track(Nanos t, unsigned pending);
    void step_head(Nanos t);
    int job_for_window(unsigned pending, int header_sector, int sectors) const;
    // A job taken: when it ends, and whether the pass looks on for the
    // next header (a write turned into its verify) or returns.
    struct JobEnd {
        Nanos at;
        bool looks_on = false;
    };
    JobEnd sector_job(Nanos t, int slot);
    // The track drawn again from the disk as a write left it.
    void redraw_track(int track);
    void fail_first_job(unsigned pending, std::uint8_t code);
    // A job's result, stored in its code when the pass returns.
    void post_result(int slot, std::uint8_t code);
    std::uint8_t job_read_code(int track, int sector);
    void record_header(int track, int sector);
    void write_drive_port(Nanos t);
    void surface_resume(Cycles c);
    // The next header that passes the head from `t` on the head's track:
    // its sector and when it has passed, or none.
    struct HeaderSeen {
        int sector = -1;
        Nanos end = 0;
    };
    HeaderSeen next_header(Nanos t);
    // When the n-th sync after `t` begins; `never` on a track without one.
    Nanos nth_sync_after(Nanos t, int n);
    // The track the head reads now: the motor on, on a whole track, at the
    // density of the track's zone; null if it reads nothing.
    const TrackSurface* flux_under_head();
    // Where the head is in the track's revolution at `t`, and the next time
    // from `t` on that the head is at `offset`.
    Nanos track_offset(Nanos t, int track) const;
    Nanos next_pass(Nanos t, int track, Nanos offset) const;

    const D64Image& image_;
    DiskMechanics& mechanics_;
    bool header_id_held_ = false;  // see follow_bam_id()
    std::array<std::uint8_t, 2> header_id_{};

    DriveRam ram_{};
    m6502::Cpu cpu_{};
    Via6522 via1_{};
    Via6522 via2_{};

    // The run.
    Bus* bus_ = nullptr;
    CodeHost* host_ = nullptr;
    bool running_ = false;
    bool in_interrupt_ = false;
    Nanos interrupt_end_ = 0;
    std::string pass_halt_;  // the job loop met a job it cannot run
    std::array<std::uint8_t, ram::job_slots> posted_{};
    unsigned posted_mask_ = 0;
    std::int64_t origin_ = 0;
    bool waking_ = false;  // a wake-up on the bus is ours
    Nanos wake_time_ = 0;
    Cycles free_run_ = 0;  // how far a slice runs ahead of the bus (drive_board.cpp)
    // The instruction in progress acts on the outside ahead of the bus.
    bool blocked_ = false;
    bool acted_on_bus_ = false;  // the last instruction did so on the bus's time
    bool stepping_ = false;      // inside an instruction
    // The latest time the CPU read VIA1 since the checkpoint.
    Nanos spec_read_latest_ = 0;
    // RAM as it was before each write since the checkpoint.
    struct Undo {
        std::uint16_t address;
        std::uint8_t value;
    };
    std::array<Undo, 1024> journal_{};
    std::size_t journal_size_ = 0;
    Cycles blocked_at_ = 0;
    std::uint16_t last_pc_ = 0;  // where the last instruction began
    // Inputs: the first cycle at which something may change them.
    Cycles next_check_ = 0;
    Cycles pending_atn_flag_ = no_cycle;  // CA1 flag of an ATN edge, from then on
    bool atn_in_ = false;                 // VIA1's CA1 pin: ATN pulled
    // The lines' last changes, for reads the CPU makes in the past while it
    // catches up from a wait: levels from `at` on, newest at [newest_].
    struct LineChange {
        Nanos at = 0;
        std::uint8_t levels = all_lines;
    };
    std::array<LineChange, 8> changes_{};
    std::size_t newest_ = 0;
    std::uint8_t levels_at(Nanos t) const;
    // The pass of a loop in progress, from the backward branch that began it.
    struct LoopPass {
        std::uint16_t pc = 0xFFFF;
        std::uint8_t a = 0, x = 0, y = 0, s = 0, p = 0;
        Cycles cycle = 0;
        Cycles period = 0;
        bool clean = false;       // nothing written, nothing read but RAM, ROM and the inputs
        bool reads_disk = false;  // it read VIA2's port (PB7)
        bool reads_bus = false;   // it read VIA1's port
    } loop_;
    bool sleeping_ = false;  // waiting in a loop until an input changes
    unsigned dirt_ = 0;      // counts mark_dirty
    // What the CPU ran from (speculation.cpp).
    struct Checkpoint {
        m6502::Cpu cpu;
        Via6522 via1, via2;
        LoopPass loop;
        Cycles next_check = 0, pending_atn_flag = no_cycle, next_surface_cycle = no_cycle;
        const TrackSurface* surface = nullptr;
        std::int64_t surface_origin = 0;
        std::size_t surface_next = 0;
        bool in_sync = false, so_pending = false;
        std::uint8_t last_byte = 0;
        std::uint16_t last_pc = 0;
    };
    Checkpoint checkpoint_;
    bool have_checkpoint_ = false;
    bool so_pending_ = false;  // BYTE READY reached SO: V is set before the next step
    std::string stop_reason_;
    std::function<void(const std::string&)> stop_observer_;
    std::function<void(Nanos)> reset_observer_;
    std::function<void(Nanos)> return_observer_;
    SectorLook look_;

    // The disk under the head: the track's events and where the next is.
    std::array<std::unique_ptr<TrackSurface>, 43> tracks_{};
    // What each track was drawn from, and whether this run has checked it.
    std::array<std::uint64_t, 43> track_key_{};
    std::array<bool, 43> track_checked_{};
    std::uint64_t track_key(int track) const;
    const TrackSurface* surface_ = nullptr;  // null: no flux under the head
    std::int64_t surface_origin_ = 0;        // bus time at which the cursor's revolution began
    std::size_t surface_next_ = 0;           // index of the next event
    Cycles next_surface_cycle_ = no_cycle;
    bool in_sync_ = false;
    std::uint8_t last_byte_ = 0;
    std::uint8_t stepper_phase_ = 0;  // VIA2 PB0-1 as last written
    bool write_protected_ = true;

    // The job loop's own state between passes.
    struct JobLoopState {
        int spin_up = 0;             // passes of spin-up still to come
        int run_on = 0;              // passes the motor still runs without a job
        int settle = 0;              // passes of settling still to come
        int bump_steps = 0;          // half-steps out a bump still has to make
        int steps_left = 0;          // half-steps of a head move still to make (+ inward)
        int move_target = 0;         // the track the move goes to
        bool track_checked = false;  // a header of this track has been checked
        bool motor = false;
    } jobs_;
    std::function<std::uint8_t(int, int)> read_code_;
    std::function<void(Nanos, int, int, std::span<const std::uint8_t, 256>)> sector_writer_;
};

}  // namespace sim::board
