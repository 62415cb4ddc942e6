// A stand-in drive board for the drive code's tests, until the simulated
// drive runs uploaded code itself: the 6502 core with the drive's 2 KB of
// RAM, VIA1's port B on the bus as the board wires it (inputs inverted,
// outputs pull, the ATN-acknowledge gate), and a job queue served from a
// D64 image every 15 ms while interrupts are enabled (a read's result
// `job_ms` after the pass that takes it, its error from the image's error
// bytes). The CPU runs in steps of a few microseconds on the bus timeline,
// so the drive sees a line change and is seen to answer up to one step
// late: its reactions look slower than they are, never faster.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "drive/bus/bus.h"
#include "drive/disk/d64_image.h"
#include "drive/m6502/cpu6502.h"

namespace test {

class DriveCodeBoard : public sim::BusListener {
  public:
    static constexpr sim::Nanos step = 4'000;  // ns of CPU per event

    DriveCodeBoard(sim::Bus& bus, const sim::D64Image& disk)
        : bus_(bus), source_(bus), disk_(disk) {
        bus_.attach(this);
    }
    ~DriveCodeBoard() override {
        bus_.cancel(event_);
        bus_.detach(this);
    }

    void load(std::uint16_t address, const std::uint8_t* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; i++) ram_[(address + i) & 0x7FF] = bytes[i];
    }
    // Starts the code as M-E does: I = 0, S = $43, a return address to the
    // idle loop (here $FFFF + 1: an RTS there ends the run).
    void start(std::uint16_t address) {
        cpu_ = {};
        cpu_.pc = address;
        cpu_.s = 0x43;
        cpu_.p = sim::m6502::flag::U;
        ram_[0x144] = 0xFE;  // RTS returns to $FFFF: the board stops there
        ram_[0x145] = 0xFF;
        running_ = true;
        cycle_time_ = bus_.now();
        next_irq_ = cycle_time_ + 15'000'000;
        schedule();
    }
    bool running() const { return running_; }
    bool returned() const { return returned_; }
    std::uint16_t cpu_pc() const { return cpu_.pc; }
    // Stops the drive as a power cut would: its pulls go.
    void power_off() {
        running_ = false;
        pb_ = 0;
        source_.set_pulls(0);
    }

    const std::array<std::uint8_t, 2048>& ram() const { return ram_; }
    sim::Nanos job_ms = 40;         // a read's time after the pass that takes it
    std::vector<std::uint8_t> bad;  // per sector index: job result to give, 0 = from the image

    // The board's bus.
    std::uint8_t read(std::uint16_t a) {
        if (a < 0x0800) return ram_[a];
        if (a == 0x1800) {
            const std::uint8_t lv = levels_;
            std::uint8_t in = 0;
            if (!(lv & sim::line_bit(sim::Line::data))) in |= 0x01;
            if (!(lv & sim::line_bit(sim::Line::clk))) in |= 0x04;
            if (!(lv & sim::line_bit(sim::Line::atn))) in |= 0x80;
            return std::uint8_t(in | (pb_ & 0x1A));
        }
        return 0;
    }
    void write(std::uint16_t a, std::uint8_t v) {
        if (a < 0x0800) {
            ram_[a] = v;
            if (a < 2 && v >= 0x80) job_seen_[a] = false;
        } else if (a == 0x1800) {
            pb_ = v;
            pending_pb_ = true;
        }
    }

    void lines_changed(sim::Nanos now, std::uint8_t levels, std::uint8_t changed) override {
        if (!in_run_) run_to(now);
        levels_ = levels;
        if (changed & sim::line_bit(sim::Line::atn)) apply_pulls();  // the gate
    }

  private:
    void schedule() {
        event_ = bus_.schedule(cycle_time_ + step, [this] {
            run_to(bus_.now());
            if (running_) schedule();
        });
    }
    void apply_pulls() {
        const bool atn_low = !(levels_ & sim::line_bit(sim::Line::atn));
        const bool atna = pb_ & 0x10;
        std::uint8_t pulls = 0;
        if ((pb_ & 0x02) || atn_low != atna) pulls |= sim::line_bit(sim::Line::data);
        if (pb_ & 0x08) pulls |= sim::line_bit(sim::Line::clk);
        source_.set_pulls(pulls);
    }
    void run_to(sim::Nanos t) {
        in_run_ = true;
        run_steps(t);
        in_run_ = false;
    }
    void run_steps(sim::Nanos t) {
        while (running_ && cycle_time_ < t) {
            if (!(cpu_.p & sim::m6502::flag::I) && cycle_time_ >= next_irq_) job_pass();
            const int c = sim::m6502::step(cpu_, *this);
            if (c == 0) {
                running_ = false;
                break;
            }
            cycle_time_ += sim::Nanos(c) * 1000;
            if (cpu_.pc == 0xFFFF) {
                running_ = false;
                returned_ = true;
            }
            if (pending_pb_) {
                pending_pb_ = false;
                apply_pulls();
            }
        }
    }
    // The job loop's pass: each slot with a job is taken once; its result
    // comes job_ms later (the CPU keeps running: this board does not take
    // the pass's time from it).
    void job_pass() {
        next_irq_ = cycle_time_ + 15'000'000;
        for (int n = 0; n < 2; n++) {
            if (ram_[n] < 0x80) continue;
            if (!job_seen_[n]) {
                job_seen_[n] = true;
                job_done_at_[n] = cycle_time_ + job_ms * 1'000'000;
            } else if (cycle_time_ >= job_done_at_[n]) {
                finish(n);
            }
        }
    }
    void finish(int n) {
        const int t = ram_[6 + 2 * n], s = ram_[7 + 2 * n];
        std::uint8_t result = 0x01;
        if (disk_.has_sector(t, s)) {
            const auto data = disk_.sector(t, s);
            for (int i = 0; i < 256; i++) ram_[0x300 + 0x100 * n + i] = data[i];
            const std::size_t index = sim::D64Image::sector_index(t, s);
            if (index < bad.size() && bad[index]) result = bad[index];
        } else {
            result = 0x02;
        }
        ram_[n] = result;
    }

    sim::Bus& bus_;
    sim::BusSource source_;
    const sim::D64Image& disk_;
    sim::m6502::Cpu cpu_;
    std::array<std::uint8_t, 2048> ram_{};
    std::uint8_t pb_ = 0;
    bool pending_pb_ = false;
    std::uint8_t levels_ = sim::all_lines;
    bool running_ = false, returned_ = false, in_run_ = false;
    sim::Nanos cycle_time_ = 0, next_irq_ = 0;
    sim::Bus::EventId event_ = 0;
    std::array<bool, 2> job_seen_{};
    std::array<sim::Nanos, 2> job_done_at_{};
};

}  // namespace test
