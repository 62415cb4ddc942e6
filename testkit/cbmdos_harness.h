// Drives the DOS through sim::DriveDos the way the bus engine does: OPEN
// with a name, write to a channel, read a channel until EOI, CLOSE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drive/cbmdos/dos1541.h"

namespace kestrel_test {

struct ReadResult {
    std::vector<std::uint8_t> bytes;
    bool eoi = false;     // the last byte came with EOI
    sim::Nanos busy = 0;  // disk time spent while talking
};

class DosHarness {
  public:
    explicit DosHarness(sim::D64Image image) : dos(std::move(image)) {}

    // LISTEN, the secondary, the bytes (the last one with EOI unless told
    // otherwise, `byte_time` apart), UNLISTEN and the idle loop. Returns the
    // idle's busy time; the time the DOS held the bus between bytes adds
    // to `held`.
    sim::Nanos send(std::uint8_t secondary, std::string_view bytes, bool eoi = true) {
        dos.secondary(secondary, true, now);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i) now += byte_time;
            dos.receive(std::uint8_t(bytes[i]), eoi && i + 1 == bytes.size(), now);
            const sim::Nanos busy = dos.take_busy();
            held += busy;
            now += busy;
        }
        const sim::IdleResult r = dos.idle(now);
        last_reset = r.reset;
        now += r.busy + 1'000'000;
        return r.busy;
    }
    sim::Nanos open(int sa, std::string_view name) { return send(std::uint8_t(0xF0 | sa), name); }
    sim::Nanos command(std::string_view text) { return send(0x6F, text); }
    // Data to an open channel.
    sim::Nanos write(int sa, std::string_view bytes) {
        return send(std::uint8_t(0x60 | sa), bytes, true);
    }
    // LISTEN, CLOSE, UNLISTEN: returns the time the CLOSE held the bus.
    sim::Nanos close(int sa) {
        dos.secondary(std::uint8_t(0xE0 | sa), true, now);
        const sim::Nanos busy = dos.take_busy();
        now += busy;
        dos.idle(now);
        return busy;
    }

    // TALK with `secondary`, then bytes until EOI, until the drive has
    // nothing to send, or `limit` bytes.
    ReadResult read_with(std::uint8_t secondary, std::size_t limit = 1 << 20) {
        ReadResult r;
        dos.secondary(secondary, false, now);
        while (r.bytes.size() < limit) {
            const sim::TalkByte b = dos.talk_byte(now);
            r.busy += b.busy;
            now += b.busy + 2'000'000;  // about a byte's time on the bus
            if (!b.ready) break;
            r.bytes.push_back(b.value);
            dos.talk_advance(now);
            if (b.eoi) {
                r.eoi = true;
                break;
            }
        }
        dos.idle(now);
        return r;
    }
    ReadResult read(int sa, std::size_t limit = 1 << 20) {
        return read_with(std::uint8_t(0x60 | sa), limit);
    }
    std::string status() {
        const auto r = read(15);
        return std::string(r.bytes.begin(), r.bytes.end());
    }

    sim::Dos1541 dos;
    sim::Nanos now = 0;
    sim::Nanos byte_time = 0;  // between the bytes of a send
    sim::Nanos held = 0;
    sim::ResetKind last_reset = sim::ResetKind::none;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

}  // namespace kestrel_test
