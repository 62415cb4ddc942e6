// What the desk benchmarks share: a simulated PC installed behind the
// platform functions, optionally with a 1541 on its bus whose DOS is wrapped
// to add up the time it reports busy, and a stopwatch that reads virtual and
// host time together.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "drive/cbmdos/dos1541.h"
#include "drive/engine/drive1541.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_platform.h"

namespace bench {

// Everything the drive's DOS says goes straight to it; on the way back the
// busy times are summed, so a benchmark can tell disk-job time from bus time.
class BusyCountingDos final : public sim::DriveDos {
  public:
    explicit BusyCountingDos(sim::DriveDos& dos) : dos_(dos) {}

    sim::Nanos busy_total() const { return busy_; }

    void reset(sim::Nanos now) override { dos_.reset(now); }
    void clear_status() override { dos_.clear_status(); }
    void secondary(std::uint8_t byte, bool listening, sim::Nanos now) override {
        dos_.secondary(byte, listening, now);
    }
    bool can_listen() const override { return dos_.can_listen(); }
    void receive(std::uint8_t byte, bool eoi, sim::Nanos now) override {
        dos_.receive(byte, eoi, now);
    }
    sim::Nanos take_busy() override {
        const sim::Nanos busy = dos_.take_busy();
        busy_ += busy;
        return busy;
    }
    void halt(sim::Nanos now) override { dos_.halt(now); }
    sim::TalkByte talk_byte(sim::Nanos now) override {
        const sim::TalkByte b = dos_.talk_byte(now);
        busy_ += b.busy;
        return b;
    }
    void talk_advance(sim::Nanos now) override { dos_.talk_advance(now); }
    bool fast_serial() const override { return dos_.fast_serial(); }
    void set_timing(const sim::TimingSetting& setting) override { dos_.set_timing(setting); }
    // Code run on the drive's CPU (M-E) is the DOS's too.
    void start_code(sim::Nanos now, std::uint16_t address, sim::CodeHost& host,
                    bool atn_pending) override {
        dos_.start_code(now, address, host, atn_pending);
    }
    void stop_code() override { dos_.stop_code(); }
    sim::IdleResult idle(sim::Nanos now) override {
        const sim::IdleResult r = dos_.idle(now);
        // After a reset the engine spends its own restart time, not `busy`.
        if (r.reset == sim::ResetKind::none) busy_ += r.busy;
        return r;
    }

  private:
    sim::DriveDos& dos_;
    sim::Nanos busy_ = 0;
};

// A PC with the cable on LPT1 (X1541 wiring), installed for the bus driver
// for the desk's lifetime; with a disk, a drive 8 at typical timing too.
class Desk {
  public:
    explicit Desk(std::optional<sim::D64Image> disk = std::nullopt,
                  const sim::MachineConfig& config = {})
        : machine_(config), previous_(sim::installed_machine()) {
        sim::install_machine(&machine_);
        if (!disk) return;
        dos_ = sim::make_drive_dos(std::move(*disk));
        counting_ = std::make_unique<BusyCountingDos>(*dos_);
        drive_ = std::make_unique<sim::Drive1541>(machine_.bus(), *counting_);
    }
    ~Desk() { sim::install_machine(previous_); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    sim::Machine& machine() { return machine_; }
    const sim::Dos1541& dos() const { return *dos_; }  // only with a disk
    sim::Dos1541& dos() { return *dos_; }
    sim::Nanos drive_busy() const { return counting_ ? counting_->busy_total() : 0; }

  private:
    sim::Machine machine_;
    sim::Machine* previous_;
    std::unique_ptr<sim::Dos1541> dos_;
    std::unique_ptr<BusyCountingDos> counting_;
    std::unique_ptr<sim::Drive1541> drive_;
};

// Virtual and host time of one stretch of work on a machine, from
// construction to stop().
class Stopwatch {
  public:
    explicit Stopwatch(const sim::Machine& machine)
        : machine_(machine),
          virtual_start_(machine.now()),
          host_start_(std::chrono::steady_clock::now()) {}

    void stop() {
        host_s_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start_).count();
        virtual_s_ = double(machine_.now() - virtual_start_) / 1e9;
    }
    double virtual_seconds() const { return virtual_s_; }
    double host_seconds() const { return host_s_; }
    double speed() const { return host_s_ > 0 ? virtual_s_ / host_s_ : 0.0; }

  private:
    const sim::Machine& machine_;
    sim::Nanos virtual_start_;
    std::chrono::steady_clock::time_point host_start_;
    double virtual_s_ = 0;
    double host_s_ = 0;
};

// Virtual time, host time and speed against real time of a stopped watch.
inline void print_times(const Stopwatch& watch) {
    std::printf("  virtual time: %.6f s\n", watch.virtual_seconds());
    std::printf("  host time:    %.6f s\n", watch.host_seconds());
    std::printf("  speed:        %.0fx real time\n", watch.speed());
}

}  // namespace bench
