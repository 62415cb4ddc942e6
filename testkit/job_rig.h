// The measurements' drive code on the board rig: a mailbox loop in the
// drive that stores the jobs a test has staged when the test pulls DATA (so
// at a moment the test chooses, on the bus's timeline), then waits for
// their results and pulls CLK once it sees them all; so the time from store
// to result is read on the bus, where a PC would see it. Interrupts are on
// (the job loop runs); the ATN interrupt is masked, as nothing on the bus
// concerns the loop.
#pragma once

#include <vector>

#include "drive/board/disk_surface.h"
#include "drive/board/drive_memory.h"
#include "testkit/asm6502.h"
#include "testkit/board_rig.h"

namespace test {

inline std::vector<std::uint8_t> sector_bytes(const sim::D64Image& image, int track, int sector) {
    const auto d = image.sector(track, sector);
    return {d.begin(), d.end()};
}

class JobRig {
  public:
    static constexpr sim::Nanos us = 1000, ms = 1'000'000;

    // The head on `head_track`, the motor running, the disk's ID known to
    // the job loop (as after the DOS has read the disk).
    explicit JobRig(sim::D64Image disk, int head_track = 18) : rig(std::move(disk)) {
        rig.mechanics.set_power_on_track(head_track);
        rig.mechanics.power_on();
        rig.mechanics.drive_motor(0, true);
        const auto bam = rig.image.sector(18, 0);
        rig.board.ram()[sim::board::ram::disk_id] = bam[0xA2];
        rig.board.ram()[sim::board::ram::disk_id + 1] = bam[0xA3];
        Asm a(mailbox);
        a.lda_imm(0x02).sta(0x180E);                          // the ATN interrupt off
        a.lda_imm(0x08).sta(0x1800);                          // CLK pulled: idle
        a.label("top").lda(0x1800).and_imm(0x01).beq("top");  // DATA pulled
        // Track and sector of every slot, then the codes (0: slot unused).
        a.ldx_imm(9).label("ts").lda_x(staged + 6).sta_x(0x0006).dex().bpl("ts");
        a.ldx_imm(4).label("codes").lda_x(staged).beq("skip").sta_x(0x0000);
        a.label("skip").dex().bpl("codes");
        a.lda_imm(0x00).sta(0x1800);  // CLK released: stored
        a.label("wait").lda(0x00).ora(0x01).ora(0x02).ora(0x03).ora(0x04).bmi("wait");
        a.lda_imm(0x08).sta(0x1800);  // CLK pulled: every result seen
        a.label("release").lda(0x1800).and_imm(0x01).bne("release");
        a.jmp("top");
        rig.load(mailbox, a.bytes());
        rig.start(mailbox, 20 * ms);
        rig.run_until(21 * ms);
    }

    // Stages a job in `slot` for the next store.
    void stage(int slot, std::uint8_t code, int track, int sector) {
        rig.board.poke(std::uint16_t(staged + slot), code);
        rig.board.poke(std::uint16_t(staged + 6 + 2 * slot), std::uint8_t(track));
        rig.board.poke(std::uint16_t(staged + 7 + 2 * slot), std::uint8_t(sector));
    }
    // The staged jobs stored at `at`; the time until the code saw all their
    // results (0 if not within `limit`). The stage is emptied.
    sim::Nanos store_and_wait(sim::Nanos at, sim::Nanos limit = 3'000 * ms) {
        rig.run_until(at);
        while (!rig.line_low(sim::Line::clk)) step();  // the code is idle
        rig.pc.pull(sim::Line::data, true);
        while (rig.line_low(sim::Line::clk) && rig.now() < at + limit) step();
        for (int slot = 0; slot < 5; ++slot) rig.board.poke(std::uint16_t(staged + slot), 0);
        while (!rig.line_low(sim::Line::clk) && rig.now() < at + limit) step();
        const sim::Nanos seen = rig.line_low(sim::Line::clk) ? rig.now() - at : 0;
        rig.pc.pull(sim::Line::data, false);
        step();  // the code sees DATA released and is ready for the next
        return seen;
    }
    // A read of track/sector in slot 0 stored at `at`.
    sim::Nanos read(sim::Nanos at, int track, int sector, sim::Nanos limit = 3'000 * ms) {
        stage(0, 0x80, track, sector);
        return store_and_wait(at, limit);
    }
    std::uint8_t result(int slot = 0) const { return rig.ram(std::uint16_t(slot)); }
    // The 256 bytes of a slot's buffer.
    std::vector<std::uint8_t> buffer(int slot) const {
        const auto at = std::ptrdiff_t(sim::board::buffer_address(slot));
        return {rig.board.ram().begin() + at, rig.board.ram().begin() + at + 256};
    }

    // The sector passing under the head now on `track` (slots evenly
    // spaced round the track from its sector 0).
    int sector_under_head(int track) const {
        const auto n = sim::Nanos(sim::board::zone_of(track).sectors);
        const sim::Nanos rev = sim::disk_timing::revolution;
        const sim::Nanos offset = (rig.mechanics.angle_at(rig.now()) + rev -
                                   sim::DiskMechanics::sector_zero_angle(track)) %
                                  rev;
        return int(offset * n / rev);
    }

    BoardRig rig;
    // Where the test stages jobs: codes at +0..4, track/sector at +6+2n.
    static constexpr std::uint16_t staged = 0xA0;
    // The loop lives above the stack and below the GCR overflow area, out
    // of every buffer's way.
    static constexpr std::uint16_t mailbox = 0x0150;

  private:
    void step() { rig.run_until(rig.now() + 20 * us); }
};

}  // namespace test
