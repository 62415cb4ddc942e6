// The DOS's own cost, without the bus: reading all 683 sectors with U1 the
// way the whole-disk item does, and listing a full directory. Prints real
// time per operation and the virtual time the disk jobs take.
#include <chrono>
#include <cstdio>
#include <string>

#include "drive/cbmdos/dos1541.h"
#include "drive/disk/d64_writer.h"
#include "drive/disk/demo_disk.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays the listening side of one bus transfer: the last byte carries EOI, and the busy time
// reported by idle moves now on, so the next call starts after that work.
void send(sim::Dos1541& dos, std::uint8_t secondary, const std::string& text, sim::Nanos& now) {
    dos.secondary(secondary, true, now);
    for (std::size_t i = 0; i < text.size(); ++i)
        dos.receive(std::uint8_t(text[i]), i + 1 == text.size(), now);
    now += dos.idle(now).busy;
}

// Talks on the channel until EOI or until no byte is ready, and returns the bytes taken.
std::size_t read_all(sim::Dos1541& dos, std::uint8_t secondary, sim::Nanos& now) {
    dos.secondary(secondary, false, now);
    std::size_t n = 0;
    for (;;) {
        const auto b = dos.talk_byte(now);
        // Charged before the ready check, so a failed try costs 2 ms too; 256 bytes add 0.512 s.
        now += b.busy + 2'000'000;
        if (!b.ready) break;
        ++n;
        // Must come before the EOI test, or the last byte would stay unconsumed.
        dos.talk_advance(now);
        if (b.eoi) break;
    }
    return n;
}

}  // namespace

int main() {
    {
        sim::Dos1541 dos(sim::make_demo_disk());
        sim::Nanos now = 1'050'000'000;
        const auto start = Clock::now();
        send(dos, 0xF5, "#", now);
        std::size_t bytes = 0;
        int sectors = 0;
        // Zones of 17, 7, 6 and 5 tracks with 21, 19, 18 and 17 sectors: 357 + 133 + 108 + 85 =
        // 683.
        for (int t = 1; t <= 35; ++t)
            for (int s = 0; s < sim::D64Image::sectors_in_track(t); ++s, ++sectors) {
                // 0x6F is the command channel; the 5 names the buffer channel opened by 0xF5 and
                // read through 0x65.
                send(dos, 0x6F, "U1 5 0 " + std::to_string(t) + " " + std::to_string(s), now);
                bytes += read_all(dos, 0x65, now);
            }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        std::printf(
            "whole disk: %d sectors, %zu bytes, %.1f us real (%.2f us a sector), "
            "%.1f s virtual (bus time counted as 2 ms a byte)\n",
            sectors, bytes, us, us / sectors, double(now) / 1e9);
    }
    {
        sim::D64Writer w("FULL", "00");
        // 144 entries fill the directory: 18 sectors of 8.
        for (int i = 0; i < 144; ++i)
            w.add_file("FILE " + std::to_string(i), sim::file_prg, std::vector<std::uint8_t>(10));
        sim::Dos1541 dos(w.image());
        sim::Nanos now = 0;
        const int rounds = 200;
        std::size_t bytes = 0;
        // Started after the disk is built, so only the listings are timed.
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            send(dos, 0xF0, "$", now);
            bytes += read_all(dos, 0x60, now);
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        std::printf("full directory: %zu bytes a listing, %.1f us real a listing\n", bytes / rounds,
                    us / rounds);
    }
    return 0;
}
