// A stand-in for the drive's DOS: logs what the bus engine hands over and
// serves one talk stream.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drive/engine/drive_dos.h"

namespace sim::test {

struct FakeDos : DriveDos {
    std::vector<std::string> log;
    std::vector<std::uint8_t> talk_data;  // sent on any talk channel, EOI on the last
    std::size_t talk_pos = 0;
    Nanos talk_busy = 0;  // a "disk job" before every byte
    bool listen_ok = true;
    bool fast = false;       // as after "UI-"
    IdleResult next_idle{};  // returned once by the next idle()
    Nanos close_busy = 0;    // a CLOSE's disk work, taken once after it
    Nanos receive_busy = 0;  // a received byte's wait for a buffer, taken once after it
    std::size_t listen_bytes = ~std::size_t(0);  // bytes taken before can_listen fails
    Nanos pending_busy = 0;
    std::vector<Nanos> idle_at, reset_at;

    void note(const char* fmt, unsigned a = 0, const char* b = "") {
        char buf[64];
        std::snprintf(buf, sizeof buf, fmt, a, b);
        log.emplace_back(buf);
    }
    void reset(Nanos now) override {
        reset_at.push_back(now);
        note("reset");
    }
    void clear_status() override { note("clear_status"); }
    void secondary(std::uint8_t byte, bool listening, Nanos) override {
        note("secondary %02X %s", byte, listening ? "listen" : "talk");
        if ((byte & 0xF0) == 0xE0) pending_busy = std::exchange(close_busy, 0);
    }
    bool can_listen() const override { return listen_ok && listen_bytes > 0; }
    void receive(std::uint8_t byte, bool eoi, Nanos) override {
        note("receive %02X%s", byte, eoi ? " eoi" : "");
        pending_busy = std::exchange(receive_busy, 0);
        if (listen_bytes > 0) --listen_bytes;
    }
    Nanos take_busy() override { return std::exchange(pending_busy, 0); }
    TalkByte talk_byte(Nanos) override {
        if (talk_pos >= talk_data.size()) return {};
        return TalkByte{true, talk_data[talk_pos], talk_pos + 1 == talk_data.size(), talk_busy};
    }
    void talk_advance(Nanos) override {
        ++talk_pos;
        note("advance");
    }
    bool fast_serial() const override { return fast; }
    IdleResult idle(Nanos now) override {
        idle_at.push_back(now);
        note("idle");
        return std::exchange(next_idle, IdleResult{});
    }
};

}  // namespace sim::test
