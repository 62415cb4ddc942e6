// The simulated 1541's DOS: channels 0-15 over a D64 image, the directory
// listing, reading files by name, the command channel with its status
// message, and the disk's timing. The bus engine drives it through
// sim::DriveDos and knows nothing of files.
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

#include "drive/cbmdos/channels.h"
#include "drive/cbmdos/disk.h"
#include "drive/cbmdos/status.h"
#include "drive/disk/d64_image.h"
#include "drive/engine/drive_dos.h"

namespace sim {

class Dos1541 final : public DriveDos {
  public:
    explicit Dos1541(D64Image image);

    void reset(Nanos now) override;
    void clear_status() override { status_.set(DosCode::ok); }
    void secondary(std::uint8_t byte, bool listening, Nanos now) override;
    bool can_listen() const override;
    void receive(std::uint8_t byte, bool eoi, Nanos now) override;
    TalkByte talk_byte(Nanos now) override;
    void talk_advance(Nanos now) override;
    IdleResult idle(Nanos now) override;

    // Set by "UI-" (VIC-20 speed: no 40 us delay per bit), cleared by "UI+",
    // power-on and U:.
    bool fast_serial() const override { return fast_serial_; }
    void set_timing(const TimingSetting& setting) override {
        disk_.mechanics().set_timing(setting);
    }
    const StatusChannel& status() const { return status_; }
    const D64Image& image() const { return disk_.image(); }
    void add_weak_sector(const WeakSector& weak) { disk_.add_weak_sector(weak); }
    DiskMechanics& mechanics() { return disk_.mechanics(); }

  private:
    // dos1541.cpp: state, channels and buffers.
    void restart(bool cold, Nanos now);
    void close_channel(int sa);
    int open_data_channels() const;
    int free_buffer(bool highest) const;
    void fetch_direct(Channel& ch);
    // Reads the BAM into a buffer if the drive does not hold it yet.
    Nanos ensure_bam(Nanos now, DosError& error);
    Nanos read_bam(Nanos now, DosError& error);

    // dos_open.cpp: OPEN on a data channel.
    Nanos open(int sa, std::string_view name, Nanos now);
    Nanos open_direct(int sa, std::string_view name, Nanos now);
    Nanos open_directory(int sa, std::string_view name, Nanos now);
    Nanos open_file(int sa, std::string_view name, Nanos now);
    // Makes `sa` a stream channel and reads its first block.
    Nanos start_stream(int sa, std::unique_ptr<ByteStream> stream, Nanos now);

    // dos_command.cpp: commands on channel 15.
    IdleResult command(std::string_view cmd, Nanos now);
    IdleResult user_command(std::string_view cmd, Nanos now);
    IdleResult block_command(std::string_view cmd, Nanos now);
    Nanos block_read(std::string_view cmd, bool counted, Nanos now);
    Nanos block_pointer(std::string_view cmd);
    void memory_read(std::string_view cmd, Nanos now);
    void memory_write(std::string_view cmd, Nanos now);
    void start_job(int slot, Nanos now);
    std::uint8_t memory_byte(std::uint16_t address, Nanos now) const;

    DosDisk disk_;
    StatusChannel status_;
    std::array<Channel, 15> channels_;
    std::array<Buffer, buffer_count> buffers_{};
    // Who holds each buffer: -1 free, a channel's secondary, or bam_owner.
    static constexpr int bam_owner = 16;
    std::array<int, buffer_count> buffer_owner_{};
    std::optional<Buffer> bam_;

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

    // The command buffer: OPEN names and data to channel 15.
    static constexpr std::size_t command_buffer_size = 42;
    std::string command_;
    bool command_too_long_ = false;
    bool command_waiting_ = false;

    bool fast_serial_ = false;
};

std::unique_ptr<Dos1541> make_drive_dos(D64Image image);

}  // namespace sim
