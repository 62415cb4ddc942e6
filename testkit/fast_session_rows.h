// The rows of a fast session's fault table, as the read's and the write's
// tables both use them: each fault the simulated desk can make, from
// `transfer` on (after the upload), with the outcome it must have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "busdriver/bus.h"
#include "drive/cbmdos/dos1541.h"
#include "drive/disk/demo_disk.h"
#include "drive/faults/drive_power.h"
#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "kdisk/fast/fast_session.h"
#include "platform/sim/stall_plan.h"
#include "testkit/sim_pc.h"

namespace test {

struct FastSessionRow {
    std::string name;
    sim::Nanos io_ns = 1000;
    sim::Nanos irq_ns = 0;
    std::vector<sim::Stall> stalls;
    std::optional<sim::GlitchSetting> glitch;  // from `transfer` on
    std::optional<sim::StuckSetting> stuck;
    std::optional<sim::Nanos> drive_off_at;
    int16_t result = FS_OK;
    int restarts = 0;
    int min_resends = 0;  // frames, blocks or answers the checks must have caught
};

// `during` names what the faults hit ("transfer", "writing"). Glitches on
// any line at 2,000 a second end the session lost: on CLK and DATA every
// frame or block is hit; on ATN the drive code is lost in time, and its
// start again cannot come through, as the loader takes every glitch on
// ATN for an edge.
inline std::vector<FastSessionRow> fast_session_rows(sim::Nanos transfer, sim::Nanos irq_ns,
                                                     const std::string& during) {
    using sim::Line;
    constexpr sim::Nanos ms = 1'000'000, us = 1'000;
    std::vector<FastSessionRow> t;
    for (sim::Nanos cost : {300, 500, 1000, 2000, 10000}) {
        FastSessionRow r;
        r.name = "port access cost";
        r.io_ns = cost;
        t.push_back(r);
    }
    {
        FastSessionRow r;
        r.name = "timer interrupts of " + std::to_string(irq_ns / us) + " us";
        r.irq_ns = irq_ns;
        t.push_back(r);
    }
    {
        FastSessionRow r;
        r.name = "stalls of 5 us to 0.5 s, at least 1 ms apart";
        for (int i = 0; i < 30; i++)
            r.stalls.push_back(
                {transfer + i * 97 * ms, sim::Nanos(5 * us + (i * 7919 % 500) * ms)});
        for (std::size_t i = 1; i < r.stalls.size(); i++)
            r.stalls[i].at =
                std::max(r.stalls[i].at, r.stalls[i - 1].at + r.stalls[i - 1].length + ms);
        t.push_back(r);
    }
    {
        FastSessionRow r;
        r.name = "a stall of 9 s: the drive code is started again";
        r.stalls.push_back({transfer + 300 * ms, 9'000 * ms});
        r.restarts = 1;
        t.push_back(r);
    }
    const char* names[] = {"ATN", "CLK", "DATA"};
    for (Line line : {Line::atn, Line::clk, Line::data}) {
        // A few: caught by the checks and sent again.
        FastSessionRow r;
        r.name = std::string("glitches on ") + names[int(line)] + ", 100 a second";
        r.glitch = sim::GlitchSetting{line, 100, 3};
        r.min_resends = 1;
        t.push_back(r);
        r.name = std::string("glitches on ") + names[int(line)] + ", 2,000 a second";
        r.glitch = sim::GlitchSetting{line, 2000, 3};
        r.result = FS_LOST;
        r.min_resends = 0;
        t.push_back(r);
    }
    for (Line line : {Line::clk, Line::data}) {
        FastSessionRow r;
        r.name = "a line stuck during the " + during;
        r.stuck = sim::StuckSetting{line, transfer + 200 * ms};
        r.result = FS_LOST;
        t.push_back(r);
    }
    {
        FastSessionRow r;
        r.name = "the drive switched off during the " + during;
        r.drive_off_at = transfer + 200 * ms;
        r.result = FS_LOST;
        t.push_back(r);
    }
    return t;
}

// The desk a row runs on: the simulated PC with the row's costs,
// interrupts and stalls, the drive on the demo disk, and the row's faults
// (glitches from `transfer` on).
struct FastSessionDesk {
    FastSessionDesk(const FastSessionRow& row, sim::Nanos transfer)
        : pc(config_of(row)), dos(powered_demo_dos()), power(pc.bus(), *dos, sim::DriveConfig{}) {
        if (row.glitch) {
            const sim::GlitchSetting glitch = *row.glitch;
            pc.bus().schedule(transfer, [this, glitch] {
                glitches = std::make_unique<sim::LineGlitches>(pc.bus(), glitch);
            });
        }
        if (row.stuck) stuck = std::make_unique<sim::StuckLine>(pc.bus(), *row.stuck);
        if (row.drive_off_at) power.switch_off_at(*row.drive_off_at);
    }
    FastSessionDesk(const FastSessionDesk&) = delete;
    FastSessionDesk& operator=(const FastSessionDesk&) = delete;

    // The faults end; after `settle` (for a drive code still waiting out
    // its silence limit), the drive's DOS answers "00" within `tries` reads
    // of its message, and the board runs no code. False too with the drive off.
    bool dos_answers_after(sim::Nanos settle, int tries) {
        if (glitches) glitches->stop();
        if (stuck) stuck->remove();
        if (!power.on()) return false;
        if (settle) pc.machine().advance(settle);
        char text[81] = "";
        for (int t = 0; t < tries && std::string(text).rfind("00,", 0) != 0; t++) {
            bus_set_status(BUS_OK);
            read_drive_status(8, text, sizeof text);
        }
        return std::string(text).rfind("00,", 0) == 0 && !dos->board().running();
    }

    static sim::MachineConfig config_of(const FastSessionRow& row) {
        sim::MachineConfig config;
        config.io_ns = row.io_ns;
        config.irq_ns = row.irq_ns;
        config.stalls = row.stalls;
        return config;
    }
    static std::unique_ptr<sim::Dos1541> powered_demo_dos() {
        auto dos = sim::make_drive_dos(sim::make_demo_disk());
        dos->mechanics().power_on();
        return dos;
    }

    test::SimPc pc;
    std::unique_ptr<sim::Dos1541> dos;
    sim::DrivePower power;
    std::unique_ptr<sim::LineGlitches> glitches;
    std::unique_ptr<sim::StuckLine> stuck;
};

}  // namespace test
