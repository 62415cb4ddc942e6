// What the drive's bus engine asks of the drive's DOS. The engine knows
// nothing of files and the DOS nothing of lines: the engine hands over the
// secondary addresses and the bytes it received, and takes the bytes to send.
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"
#include "drive/engine/code_host.h"
#include "drive/engine/drive_timing.h"

namespace sim {

// A DOS that is busy for ever: it went round a loop that never ends, or
// jumped into RAM. Only RESET (or power) brings the drive back.
constexpr Nanos lost_until_reset = never;

// Adds two busy times; lost_until_reset stays lost.
constexpr Nanos add_busy(Nanos a, Nanos b) {
    return a == lost_until_reset || b == lost_until_reset || a + b < a ? lost_until_reset : a + b;
}

struct TalkByte {
    bool ready = false;  // false: nothing to send; the drive lets go of the bus
    std::uint8_t value = 0;
    bool eoi = false;  // the last byte: sent with end-or-identify
    Nanos busy = 0;    // time the drive spends getting it (a disk job) first
};

enum class ResetKind : std::uint8_t { none, warm, cold };

struct IdleResult {
    Nanos busy = 0;  // time before the drive serves the bus again
    // The command restarted the drive (UI, U:). The DOS has reset itself
    // already; the engine restarts its side with its own timing and lines
    // (the restart's times are the engine's alone: busy is 0).
    ResetKind reset = ResetKind::none;
    // M-E: the drive's CPU runs the code at `code_address` (start_code).
    bool run_code = false;
    std::uint16_t code_address = 0;
};

class DriveDos {
  public:
    virtual ~DriveDos() = default;

    // Power-on or reset: every channel closed, the power-on message set.
    virtual void reset(Nanos now) = 0;
    // The drive stops at `now` (its power goes, RESET is pulled): disk work
    // it had not finished by then is never done. A DOS without disk work
    // in the background has nothing to do.
    virtual void halt(Nanos) {}
    // The status message goes back to "00, OK,00,00".
    virtual void clear_status() = 0;

    // A secondary address byte under ATN after this drive's LISTEN
    // (listening = true) or TALK: 0x60 + channel DATA, 0xE0 + channel CLOSE
    // (acted on at once), 0xF0 + channel OPEN (the name follows as data).
    virtual void secondary(std::uint8_t byte, bool listening, Nanos now) = 0;

    // After ATN is released as listener: is there anything to take the bytes
    // (an OPEN name, a write channel, the command channel)? If not, the drive
    // releases the bus.
    virtual bool can_listen() const = 0;
    // One data byte received as listener, with its end-or-identify.
    virtual void receive(std::uint8_t byte, bool eoi, Nanos now) = 0;
    // The time the DOS spends on the byte it was just handed (by secondary
    // or receive) before it takes the next one, holding the bus meanwhile:
    // a CLOSE that writes a file's last block, its entry and the BAM (under
    // ATN, before the next command byte); a byte that needs a buffer the
    // disk is still writing. Taking it clears it.
    virtual Nanos take_busy() { return 0; }

    // The byte to send next on the current talk channel; not consumed
    // until talk_advance.
    virtual TalkByte talk_byte(Nanos now) = 0;
    // The listener acknowledged the byte that talk_byte gave.
    virtual void talk_advance(Nanos now) = 0;

    // The drive reached its idle loop (ATN released, neither listening nor
    // talking): it runs a waiting command, if any.
    virtual IdleResult idle(Nanos now) = 0;

    // "UI-" was given: the talker sends without its 40 us per-bit delay. A
    // DOS without the command never is.
    virtual bool fast_serial() const { return false; }

    // The drive's timing setting, for the DOS's own times (disk jobs). A
    // DOS without any ignores it.
    virtual void set_timing(const TimingSetting&) {}

    // The drive's CPU starts the code at `address` now (after idle gave
    // run_code), reaching the bus through `host` until it calls
    // host.code_ended. `atn_pending`: an ATN came while the DOS was busy
    // with the command. A DOS without a CPU never gives run_code.
    virtual void start_code(Nanos /*now*/, std::uint16_t /*address*/, CodeHost& /*host*/,
                            bool /*atn_pending*/) {}
    // The code is gone (RESET, power off); the host is no longer reached.
    virtual void stop_code() {}
};

}  // namespace sim
