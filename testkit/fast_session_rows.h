// The rows of a fast session's fault table, as the read's and the write's
// tables both use them: each fault the simulated desk can make, from
// `transfer` on (after the upload), with the outcome it must have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/faults/line_glitches.h"
#include "drive/faults/stuck_line.h"
#include "kdisk/fast/fast_session.h"
#include "platform/sim/stall_plan.h"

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

}  // namespace test
