// The drive's board alone on a bus, for tests of code running on it
// directly (no PC, no DOS in between): the rig is the board's host in the
// bus engine's place (the board's line drivers and its ATN-acknowledge
// gate), and a source of its own pulls lines as a PC would, at the times a
// test chooses.
#pragma once

#include <optional>
#include <vector>

#include "drive/board/drive_board.h"
#include "drive/bus/bus.h"
#include "drive/disk/d64_image.h"
#include "drive/disk/disk_mechanics.h"

namespace test {

class BoardRig : public sim::CodeHost, public sim::BusListener {
  public:
    explicit BoardRig(sim::D64Image disk = sim::D64Image(35))
        : image(std::move(disk)), board(image, mechanics) {
        mechanics.power_on();
        bus_.attach(this);
        // A write job's bytes go to the rig's disk, a damaged block mended.
        board.set_sector_writer(
            [this](sim::Nanos at, int track, int sector, std::span<const std::uint8_t, 256> data) {
                std::copy(data.begin(), data.end(), image.sector(track, sector).begin());
                if (image.has_error_bytes()) image.set_error_byte(track, sector, sim::sector_ok);
                writes.push_back({at, track, sector});
            });
    }
    ~BoardRig() override {
        board.stop();
        bus_.detach(this);
    }

    void load(std::uint16_t at, const std::vector<std::uint8_t>& code) {
        for (std::uint8_t b : code) board.ram()[at++] = b;
    }
    // The code at `address` starts at `at` (after what the bus has done).
    void start(std::uint16_t address, sim::Nanos at) {
        bus_.run_until(at);
        ended.reset();
        board.start(at, address, *this);
    }
    void run_until(sim::Nanos t) { bus_.run_until(t); }
    // Runs until the code ends or `limit`; true if it ended.
    bool run_until_ended(sim::Nanos limit) {
        while (!ended && bus_.now() < limit)
            bus_.run_until(std::min(limit, bus_.now() + 1'000'000));
        return ended.has_value();
    }
    sim::Nanos now() const { return bus_.now(); }
    std::uint8_t ram(std::uint16_t address) const { return board.ram()[address]; }
    bool line_low(sim::Line line) const { return !bus_.high(line); }

    sim::Bus& bus() override { return bus_; }
    int device() const override { return 8; }
    void port_outputs(bool data, bool clk, bool atna) override {
        data_ = data;
        clk_ = clk;
        atna_ = atna;
        apply();
    }
    void code_ended(sim::CodeEnd how, bool atn_pending) override {
        ended = how;
        ended_with_atn = atn_pending;
        ended_at = bus_.now();
    }
    void lines_changed(sim::Nanos, std::uint8_t, std::uint8_t changed) override {
        // The gate answers ATN a moment after it changes, as gates do.
        if (changed & sim::line_bit(sim::Line::atn)) bus_.schedule_in(1, [this] { apply(); });
    }

    sim::Bus bus_;
    sim::BusSource pc{bus_};
    sim::D64Image image;
    sim::DiskMechanics mechanics;
    sim::board::DriveBoard board;
    struct Write {
        sim::Nanos at;
        int track, sector;
    };
    std::vector<Write> writes;  // the write jobs' blocks, as written
    std::optional<sim::CodeEnd> ended;
    bool ended_with_atn = false;
    sim::Nanos ended_at = 0;

  private:
    void apply() {
        std::uint8_t pulls = 0;
        if (data_) pulls |= sim::line_bit(sim::Line::data);
        if (clk_) pulls |= sim::line_bit(sim::Line::clk);
        if (!bus_.high(sim::Line::atn) != atna_) pulls |= sim::line_bit(sim::Line::data);
        drive_.set_pulls(pulls);
    }

    sim::BusSource drive_{bus_};
    bool data_ = false, clk_ = false, atna_ = false;
};

}  // namespace test
