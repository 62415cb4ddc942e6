// The PC's side of the bus, checked from the simulated PC's port log: every
// write of the cable's control register is one line operation of the driver,
// and every fixed delay of the driver shows as the time between two of them
// (or between the line test that ended a wait and the next write). The
// sequences below state, independently of the driver's code, what the PC does
// in each operation, with the least and the most time each interval may take:
// the least is the delay itself, the most the delay plus the accesses around
// it and the timer interrupts that may fall into it.
//
// Use: build the expected sequence with the operation builders (the same
// calls, in the same order, as the code under test makes), run the code with
// the machine logging its accesses, then check(log).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/pit8254.h"
#include "platform/sim/machine.h"

namespace pc_timing {

using host::Ticks;
constexpr Ticks unbounded = UINT64_MAX;

enum class Line { atn, clk, data };

// One write of the control register: the line it sets, and the interval that
// ends with it.
struct Step {
    Line line;
    bool pull;
    std::string what;             // the operation and step, for messages
    Ticks min = 0;                // least ticks since the anchor
    Ticks max = unbounded;        // most ticks since the anchor
    bool from_line_test = false;  // anchor: the last read of the control port
                                  // (the wait that ended there); else the last write
    std::uint8_t guard = 0;       // wait_tick_window(n) before it: at least n * 128
                                  // ticks left before channel 0 reloads
};

struct Wiring {
    std::uint16_t control_port = 0x37A;
    std::uint8_t atn = 0x01, clk = 0x02, data = 0x08;  // cable 1
};

class Expected {
  public:
    // `access_ticks`: ticks a port access costs; `irq_ticks`: ticks each timer
    // interrupt takes. They widen the upper bounds only.
    Expected(double access_ticks, double irq_ticks) {
        slack_ = Ticks(12 * access_ticks + 2 * irq_ticks) + 2;
    }

    const std::vector<Step>& steps() const { return steps_; }

    // --- line operations -------------------------------------------------
    // A write that follows the one before without a delay.
    Expected& at_once(Line l, bool pull, const std::string& what) {
        return add(l, pull, what, 0, 0, false);
    }
    // A write after a wait for the other side: no upper bound.
    Expected& after_wait(Line l, bool pull, const std::string& what) {
        return add(l, pull, what, 0, unbounded, false);
    }
    // A write `ticks` after the write before it.
    Expected& after_delay(Line l, bool pull, Ticks ticks, const std::string& what) {
        return add(l, pull, what, ticks, 1, false);
    }
    // A write `ticks` after the line test that ended a wait.
    Expected& after_line_test(Line l, bool pull, Ticks ticks, const std::string& what) {
        return add(l, pull, what, ticks, 1, true);
    }
    // The next write comes at least this long after the last write or line
    // test, as a delay at the end of one operation asks of whatever follows.
    void pause_after_write(Ticks ticks, const std::string& what) {
        pending_ = {ticks, false, what};
    }
    void pause_after_line_test(Ticks ticks, const std::string& what) {
        pending_ = {ticks, true, what};
    }
    // The write just added must find channel 0 at least n * 128 ticks before
    // its reload (wait_tick_window(n) came just before it); the guard's own
    // wait may add up to n * 128 ticks to the interval.
    Expected& guarded(std::uint8_t n) {
        Step& s = steps_.back();
        s.guard = n;
        if (s.max != unbounded) s.max += Ticks(n) * 128;
        return *this;
    }

    // --- bus_release and the byte transfer -------------------------------
    Expected& release(const std::string& op) {
        at_once(Line::atn, false, op + ": bus_release releases ATN");
        after_delay(Line::clk, false, 50, op + ": bus_release, ATN released before CLK (50)");
        return at_once(Line::data, true, op + ": bus_release pulls DATA");
    }

    // bus_send_byte from its first write to its last (the acknowledgment
    // wait follows). `after_ack`: it follows the acknowledgment of the byte
    // before at once (its first write is timed from that line test).
    Expected& send_byte(std::uint8_t value, bool eoi, const std::string& op,
                        bool after_ack = false) {
        const std::string s = op + ": send " + hex(value) + (eoi ? " with EOI" : "");
        add(Line::data, false, s + ", DATA released", 0, 0, after_ack);
        after_delay(Line::clk, true, 20, s + ", DATA released before CLK pulled (20)");
        after_wait(Line::clk, false, s + ", ready to send after the listener answered").guarded(25);
        for (int bit = 0; bit < 8; bit++) {
            const std::string b = s + ", bit " + std::to_string(bit);
            if (bit == 0) {
                after_wait(Line::clk, true, b + ": CLK pulled after ready for data");
            } else {
                after_delay(Line::clk, true, 50, b + ": CLK released before pulled again (50)");
            }
            after_delay(Line::data, !(value >> bit & 1), 110,
                        b + ": CLK pulled before DATA set (110)");
            at_once(Line::clk, false, b + ": CLK released, the bit valid");
        }
        after_delay(Line::clk, true, 50, s + ": last bit valid before CLK pulled (50)");
        return at_once(Line::data, false, s + ": DATA released for the acknowledgment");
    }

    // bus_receive_byte, the drive talking; DATA is pulled by the PC on entry.
    Expected& receive_byte(bool eoi, const std::string& op) {
        const std::string s = op + ": receive" + (eoi ? " the EOI byte" : "");
        after_line_test(Line::data, false, 50, s + ", talker ready before ready for data (50)")
            .guarded(40);
        if (eoi) {
            // The EOI window: CLK stays released for 256 ticks.
            add(Line::data, true, s + ", EOI window (256) before the acknowledgment", 256, 1,
                false);
            after_delay(Line::data, false, 120, s + ", EOI acknowledgment held (120)");
        }
        after_line_test(Line::data, true, 30, s + ", last bit before the byte is accepted (30)");
        if (eoi) {
            after_delay(Line::clk, false, 200, s + ", accepted before CLK released (200)");
            at_once(Line::data, false, s + ", DATA released");
        }
        return *this;
    }

    // bus_send_byte to nobody: the listener-present window (2,560 ticks)
    // runs out, then bus_release.
    Expected& send_byte_unanswered(std::uint8_t value, const std::string& op) {
        const std::string s = op + ": send " + hex(value) + " to nobody";
        at_once(Line::data, false, s + ", DATA released");
        after_delay(Line::clk, true, 20, s + ", DATA released before CLK pulled (20)");
        after_delay(Line::atn, false, 2560, s + ", the listener-present window (2560)");
        after_delay(Line::clk, false, 50, s + ", bus_release, ATN released before CLK (50)");
        return at_once(Line::data, true, s + ", bus_release pulls DATA");
    }

    // --- addressing --------------------------------------------------------
    Expected& send_atn(std::uint8_t command, const std::string& op, bool after_ack = false) {
        add(Line::data, false, op + ": DATA released before the command", 0, 0, after_ack);
        at_once(Line::clk, true, op + ": CLK pulled");
        at_once(Line::atn, true, op + ": ATN pulled");
        send_byte(command, false, op);
        pause_after_line_test(50, op + ": after the command byte (50)");
        return *this;
    }
    // bus_send_atn with a byte held: it goes first, with EOI.
    Expected& send_atn_flushing(std::uint8_t held, std::uint8_t command, const std::string& op) {
        send_byte(held, true, op + " (the held byte)", after_held_ack_);
        after_held_ack_ = false;
        return send_atn(command, op, true);
    }
    Expected& listen(std::uint8_t device) { return send_atn(0x20 | device, "LISTEN"); }
    Expected& talk(std::uint8_t device) { return send_atn(0x40 | device, "TALK"); }
    Expected& listen_secondary(std::uint8_t secondary) {
        const std::string op = "listen secondary " + hex(secondary);
        at_once(Line::data, false, op + ": DATA released");
        after_delay(Line::clk, true, 10, op + ": DATA released before CLK pulled (10)");
        send_byte(secondary, false, op);
        return after_line_test(Line::atn, false, 50, op + ": after the byte, ATN released (50)");
    }
    Expected& talk_secondary(std::uint8_t secondary) {
        const std::string op = "talk secondary " + hex(secondary);
        at_once(Line::data, false, op + ": DATA released").guarded(50);
        after_delay(Line::clk, true, 20, op + ": DATA released before CLK pulled (20)");
        send_byte(secondary, false, op);
        add(Line::data, true, op + ": turnaround, DATA pulled after the acknowledgment", 0, 0,
            true);
        after_delay(Line::atn, false, 80,
                    op + ": turnaround, DATA pulled before ATN released (80)");
        return after_delay(Line::clk, false, 30,
                           op + ": turnaround, ATN released before CLK released (30)");
    }
    Expected& unlisten() {
        send_atn(0x3F, "UNLISTEN");
        return release("UNLISTEN");
    }
    Expected& unlisten_flushing(std::uint8_t held) {
        send_atn_flushing(held, 0x3F, "UNLISTEN");
        return release("UNLISTEN");
    }
    Expected& untalk() {
        at_once(Line::clk, true, "UNTALK: CLK pulled");
        at_once(Line::atn, true, "UNTALK: ATN pulled");
        send_atn(0x5F, "UNTALK");
        return release("UNTALK");
    }

    // --- logical files and the command channel -----------------------------
    // LISTEN, OPEN byte, the name (its last byte with EOI in the UNLISTEN),
    // then the pause of 4,096 ticks before whatever comes next.
    Expected& open(std::uint8_t device, std::uint8_t secondary, const std::string& name) {
        listen(device);
        listen_secondary(0xF0 | secondary);
        puts(name);
        unlisten_flushing(std::uint8_t(name.back()));
        pause_after_write(4096, "after the OPEN sequence (4096)");
        return *this;
    }
    Expected& close(std::uint8_t device, std::uint8_t secondary) {
        listen(device);
        listen_secondary(0xE0 | secondary);
        return unlisten();
    }
    // TALK, the secondary, `bytes` bytes (the last with EOI if `eoi`).
    Expected& talk_and_receive(std::uint8_t device, std::uint8_t secondary, std::size_t bytes,
                               bool eoi) {
        talk(device);
        talk_secondary(secondary);
        for (std::size_t i = 0; i < bytes; i++)
            receive_byte(eoi && i + 1 == bytes, "byte " + std::to_string(i));
        return *this;
    }

    // bus_put of each byte: all but the last go out, each right after the
    // acknowledgment of the one before; the last is held for the flush.
    Expected& puts(const std::string& bytes) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i++) {
            send_byte(std::uint8_t(bytes[i]), false, "byte " + std::to_string(i), i > 0);
        }
        after_held_ack_ = bytes.size() > 1;
        return *this;
    }

    static std::string hex(unsigned v) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02X", v);
        return b;
    }

  private:
    struct Pending {
        Ticks ticks = 0;
        bool from_line_test = false;
        std::string what;
    };

    Expected& add(Line l, bool pull, const std::string& what, Ticks min, Ticks max_extra,
                  bool from_line_test) {
        Step s{l,
               pull,
               what,
               min,
               max_extra == unbounded ? unbounded : min + max_extra + slack_,
               from_line_test};
        if (pending_.ticks) {
            // A pause owed by the operation before: this write carries it.
            if (max_extra == 0 && !from_line_test) {
                s.min = pending_.ticks;
                s.max = pending_.ticks + 1 + slack_;
                s.from_line_test = pending_.from_line_test;
                s.what = pending_.what + ", then " + what;
            } else if (pending_.ticks > s.min || s.from_line_test != pending_.from_line_test) {
                s.min = std::max(s.min, pending_.ticks);
                s.from_line_test = pending_.from_line_test;
                if (s.max != unbounded) s.max = std::max(s.max, s.min + 1 + slack_);
                s.what = pending_.what + ", then " + what;
            }
            pending_ = {};
        }
        steps_.push_back(s);
        return *this;
    }

    std::vector<Step> steps_;
    Pending pending_;
    bool after_held_ack_ = false;  // the held byte follows a sent one at once
    Ticks slack_ = 0;
};

inline Ticks ticks_at(sim::Nanos at) {
    return Ticks(at) * host::pit_hz / 1'000'000'000u;
}

// Ticks until channel 0 (as the BIOS set it: mode 3, count 65,536 from tick
// 0) next reloads, which it does every 32,768 ticks.
inline Ticks ticks_to_reload(Ticks t) {
    return 32768 - t % 32768;
}

// Checks the control-register writes in `log` against `expected`, one by one.
// Returns the number of failures (each one also reported to GoogleTest).
// `control` is the control register's value when the log began.
inline int check(const std::vector<sim::PortAccess>& log, const Expected& expected,
                 std::uint8_t control, double access_ticks, const Wiring& w = {}) {
    const auto& steps = expected.steps();
    int failures = 0;
    auto fail = [&](const std::string& message) {
        if (failures++ < 8) ADD_FAILURE() << message;
    };
    auto lines = [&](std::uint8_t value) {
        return std::uint8_t((value & w.atn ? 1 : 0) | (value & w.clk ? 2 : 0) |
                            (value & w.data ? 4 : 0));
    };
    std::uint8_t state = lines(control);  // the lines the PC pulls: bit 0 ATN, 1 CLK, 2 DATA
    bool have_write = false;
    sim::Nanos last_write = 0, last_line_test = 0;
    std::size_t next = 0;
    for (const sim::PortAccess& a : log) {
        if (a.port != w.control_port) continue;
        if (!a.write) {
            last_line_test = a.at;
            continue;
        }
        const std::uint8_t now = lines(a.value);
        if (next == steps.size()) {
            fail("a write of the control register after the expected sequence: " +
                 Expected::hex(a.value));
            break;
        }
        const Step& s = steps[next++];
        const std::uint8_t bit = std::uint8_t(1u << int(s.line));
        const std::uint8_t want = std::uint8_t(s.pull ? state | bit : state & ~bit);
        if (now != want) {
            fail("step " + std::to_string(next - 1) + " (" + s.what + "): lines " +
                 Expected::hex(now) + ", expected " + Expected::hex(want));
            break;  // the rest would be out of step
        }
        state = now;
        const sim::Nanos anchor = s.from_line_test ? last_line_test : last_write;
        if (have_write || s.from_line_test) {
            const Ticks took = ticks_at(a.at) - ticks_at(anchor);
            if (took < s.min || took > s.max) {
                fail(s.what + ": " + std::to_string(took) + " ticks, expected " +
                     std::to_string(s.min) + " to " +
                     (s.max == unbounded ? std::string("any") : std::to_string(s.max)));
            }
        }
        if (s.guard) {
            // The guard's last read came at most a few accesses before.
            const Ticks left = ticks_to_reload(ticks_at(a.at));
            const Ticks want_left = Ticks(s.guard) * 128 - Ticks(4 * access_ticks) - 2;
            if (left < want_left) {
                fail(s.what + ": " + std::to_string(left) +
                     " ticks before channel 0 reloads, expected at least " +
                     std::to_string(want_left) + " (wait_tick_window(" + std::to_string(s.guard) +
                     "))");
            }
        }
        last_write = a.at;
        have_write = true;
    }
    if (next != steps.size() && failures == 0) {
        fail("the sequence ended at step " + std::to_string(next) + " of " +
             std::to_string(steps.size()) + " (" + steps[next].what + ")");
    }
    return failures;
}

}  // namespace pc_timing
