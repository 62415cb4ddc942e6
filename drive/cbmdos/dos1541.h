// The simulated 1541's DOS: channels 0-15 over a D64 image, the directory
// listing, reading and writing files by name, the command channel with its
// status message, block commands, scratch, rename, validate and format, and
// the disk's timing. The bus engine drives it through sim::DriveDos and
// knows nothing of files.
//
// Use: auto dos = sim::make_drive_dos(image); hand it to the bus engine.
// After "UI-" the drive sends without its 40 us per-bit delay: the engine
// reads fast_serial(). idle() performs the resets of UI/U: itself (the
// result says which); reset() is for power-on and the RESET line.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "drive/board/drive_board.h"
#include "drive/cbmdos/chain_loop.h"
#include "drive/cbmdos/channels.h"
#include "drive/cbmdos/disk.h"
#include "drive/cbmdos/names.h"
#include "drive/cbmdos/status.h"
#include "drive/disk/d64_image.h"
#include "drive/engine/drive_dos.h"

namespace sim {

class Dos1541 final : public DriveDos {
  public:
    explicit Dos1541(D64Image image);

    void reset(Nanos now) override;
    void halt(Nanos now) override;
    void clear_status() override { status_.set(DosCode::ok); }
    void secondary(std::uint8_t byte, bool listening, Nanos now) override;
    bool can_listen() const override;
    void receive(std::uint8_t byte, bool eoi, Nanos now) override;
    Nanos take_busy() override { return std::exchange(pending_busy_, 0); }
    TalkByte talk_byte(Nanos now) override;
    void talk_advance(Nanos now) override;
    IdleResult idle(Nanos now) override;

    // Set by "UI-" (VIC-20 speed: no 40 us delay per bit), cleared by "UI+",
    // power-on and U:.
    bool fast_serial() const override { return fast_serial_; }
    void set_timing(const TimingSetting& setting) override {
        disk_.mechanics().set_timing(setting);
    }
    // The disk's write-protect tab: covered, every write fails as on the
    // drive (26, WRITE PROTECT ON), and the sensor on VIA2's PB4 reads it
    // (M-R $1C00 as well as code on the board).
    void set_write_protected(bool covered) {
        disk_.set_write_protected(covered);
        board_.set_write_protected(covered);
    }
    const StatusChannel& status() const { return status_; }
    // The disk as written so far; disk_at() brings it up to `now` first.
    const D64Image& image() const { return disk_.image(); }
    void add_weak_sector(const WeakSector& weak) { disk_.add_weak_sector(weak); }
    const D64Image& disk_at(Nanos now) {
        disk_.settle(now);
        return disk_.image();
    }
    DiskMechanics& mechanics() { return disk_.mechanics(); }
    // Every disk job from now on is added to `log` (null: none).
    void trace_jobs(std::vector<JobRecord>* log) { disk_.trace_jobs(log); }

    // Code uploaded into the drive (M-E): it runs on the board, whose RAM
    // is the drive's memory. The DOS keeps its buffers, BAM, job queue and
    // interleave in structures of its own; they are laid into the RAM when
    // code starts and taken back from it when the code returns, so the
    // code, M-R and M-W see one memory.
    void start_code(Nanos now, std::uint16_t address, CodeHost& host, bool atn_pending) override;
    void stop_code() override { board_.stop(); }
    board::DriveBoard& board() { return board_; }
    const board::DriveBoard& board() const { return board_; }
    // A byte of drive memory as M-R reads it now.
    std::uint8_t memory(std::uint16_t address, Nanos now) const {
        return memory_byte(address, now);
    }

  private:
    // The disk jobs of one command, one after the other: when the next is
    // handed over, and the failure that stopped the command.
    struct JobRun {
        explicit JobRun(Nanos now) : start(now), at(now) {}
        Nanos start;
        Nanos at;
        DosError error;
        bool lost = false;  // went round a loop for ever
        bool ok() const { return !error.failed() && !lost; }
        Nanos busy() const { return lost ? lost_until_reset : at - start; }
    };
    // A walk along the directory's chain from 18/1, a sector at a time.
    struct DirWalk {
        Block at{directory_track, 1};
        bool done = false;
        ChainLoopWatch loop;
    };

    // dos1541.cpp: state, channels, buffers and disk jobs.
    void restart(bool cold, Nanos now);
    // Frees the channel without any disk work (a new OPEN on its secondary,
    // a reset); close_channel closes it as CLOSE does.
    void drop_channel(int sa);
    Nanos close_channel(int sa, Nanos now);  // returns the disk time it took
    int open_data_channels() const;
    int free_buffer(bool highest) const;
    int free_buffers() const;
    void fetch_direct(Channel& ch);
    // Reads the BAM into a buffer if the drive does not hold it yet.
    Nanos ensure_bam(Nanos now, DosError& error);
    Nanos read_bam(Nanos now, DosError& error);
    // Commands that change the BAM need it, with a DOS version byte the
    // drive writes to ($41, or $00): false, with the status set, if not.
    bool bam_for_writing(JobRun& run);
    bool read_block(JobRun& run, Block b, Buffer& out);
    bool write_block(JobRun& run, Block b, const Buffer& data);
    // The BAM as drive RAM holds it (cached tracks zero) ...
    bool write_bam(JobRun& run);
    // ... or properly, the live entries in; only if it changed.
    bool flush_bam(JobRun& run, bool even_if_clean = false);
    // The next directory sector into `out`; false at the end or on a failure.
    bool next_dir_sector(JobRun& run, DirWalk& walk, Buffer& out, Block& where);
    // The failure that stopped the command (if any) into the status; the
    // command's disk time.
    Nanos finish_command(const JobRun& run);

    // open.cpp: OPEN on a data channel.
    Nanos open(int sa, std::string_view name, Nanos now);
    Nanos open_direct(int sa, std::string_view name, Nanos now);
    Nanos open_directory(int sa, std::string_view name, Nanos now);
    Nanos open_file(int sa, std::string_view name, Nanos now);
    // Makes `sa` a stream channel and reads its first block.
    Nanos start_stream(int sa, std::unique_ptr<ByteStream> stream, Nanos now);

    // write_open.cpp: OPEN of a file for writing (new or @-replace).
    Nanos open_write(int sa, const FileSpec& spec, Nanos now);
    // write_file.cpp: a write file's bytes, blocks and CLOSE.
    void receive_write(Channel& ch, std::uint8_t byte, Nanos now);
    void close_write(Channel& ch, JobRun& run);
    // Frees every block of the chain from `first`, reading each.
    bool free_chain(JobRun& run, Block first);

    // command.cpp: commands on channel 15.
    IdleResult command(std::string_view cmd, Nanos now);
    IdleResult user_command(std::string_view cmd, Nanos now);
    IdleResult block_command(std::string_view cmd, Nanos now);
    Nanos block_read(std::string_view cmd, bool counted, Nanos now);
    Nanos block_pointer(std::string_view cmd);
    void memory_read(std::string_view cmd, Nanos now);
    void memory_write(Nanos now);
    void start_job(int slot, Nanos now);
    // The buffer of a job's slot (the BAM's, where it lies).
    Buffer& job_buffer(int slot);
    std::uint8_t memory_byte(std::uint16_t address, Nanos now) const;
    // memory_commands.cpp: the DOS's structures into the board's RAM and back.
    void lay_into_ram(Nanos now);
    void take_from_ram(Nanos now);
    // The direct channel a block command names, or null (status set).
    Channel* block_channel(int sa);

    // block_write.cpp: U2, B-W, B-A, B-F.
    Nanos block_write(std::string_view cmd, bool counted, Nanos now);
    Nanos block_allocate(std::string_view cmd, bool allocate, Nanos now);

    // file_commands.cpp: S (scratch) and R (rename).
    Nanos scratch(std::string_view cmd, Nanos now);
    Nanos rename(std::string_view cmd, Nanos now);
    // The first entry (any type but 0) whose name matches `pattern`, its
    // sector in `sector_data`.
    std::optional<EntryPlace> find_entry(JobRun& run, std::string_view pattern,
                                         Buffer& sector_data);

    // validate.cpp and format.cpp.
    Nanos validate(Nanos now);
    Nanos format(std::string_view cmd, Nanos now);

    DosDisk disk_;
    board::DriveBoard board_;
    StatusChannel status_;
    std::array<Channel, 15> channels_;
    std::array<Buffer, buffer_count> buffers_{};
    // Who holds each buffer: -1 free, a channel's secondary, or bam_owner.
    static constexpr int bam_owner = 16;
    std::array<int, buffer_count> buffer_owner_{};
    std::optional<DosBam> bam_;
    // Drive RAM $69: the step between a file's blocks.
    static constexpr std::uint16_t interleave_address = 0x69;
    int interleave_ = file_interleave;

    // The job queue: a job code per buffer at $0000 + n, its track and
    // sector at $0006 + 2n, and when each job put there by M-W ends.
    struct Job {
        Nanos done_at = 0;
        std::uint8_t result = 0x01;
    };
    std::array<std::uint8_t, 16> job_ram_{};
    std::array<Job, buffer_count> jobs_{};

    // The bus side: the last secondary address (all of its bits), and
    // which channel talks.
    std::uint8_t orgsa_ = 0;
    int listen_sa_ = -1;
    int talk_sa_ = -1;
    // Disk time the last CLOSE or received byte took (see take_busy).
    Nanos pending_busy_ = 0;

    // The command buffer: OPEN names and data to channel 15.
    static constexpr std::size_t command_buffer_size = 42;
    std::string command_;
    bool command_too_long_ = false;
    bool command_waiting_ = false;

    bool fast_serial_ = false;
};

std::unique_ptr<Dos1541> make_drive_dos(D64Image image);

}  // namespace sim
