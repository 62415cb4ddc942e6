// The 8254 timer, updated lazily.
//
// A counter's state is a closed formula of the ticks since its last change
// (a count written, a gate edge, a control word): an access at tick `now`
// evaluates that formula, so a busy wait that polls a counter costs the same
// whatever time has passed. `now` is the number of clock edges so far; an
// access at `now` comes after edge `now` and before edge `now + 1`, so a
// count written or a gate triggered at `now` is transferred from the count
// register (CR) to the counting element (CE) on edge `now + 1`, and that
// edge does not count.
//
// The modes, as phases (N = the count written; "k" = edges since the load).
//
// Mode 0, interrupt on terminal count
//   phase         | CE                     | OUT  | ends
//   programmed    | held                   | low  | a count is written
//   count written | held                   | low  | next edge loads N
//   counting      | N - k                  | low  | CE reaches 0 (k = N)
//   terminal      | 0, FFFF, ... (wraps)   | high | a count or control word
//   Gate low holds the count, OUT unchanged. The first byte of a low/high
//   write holds the count and drops OUT at once.
//
// Mode 1, hardware retriggerable one-shot
//   phase         | CE                     | OUT  | ends
//   armed         | held                   | high | gate rises
//   triggered     | held                   | -    | next edge loads N
//   one-shot      | N - k                  | low  | CE reaches 0
//   terminal      | 0, FFFF, ... (wraps)   | high | gate rises again
//   Gate level does not matter. A count written takes effect at the next
//   trigger; a trigger during the one-shot reloads N and OUT stays low.
//
// Mode 2, rate generator (period N)
//   phase         | CE                     | OUT  | ends
//   programmed    | held                   | high | a count is written
//   counting      | N, N-1, ... 2          | high | CE reaches 1
//   pulse         | 1                      | low  | next edge reloads N
//   Gate low holds the count and forces OUT high; a rising gate reloads N on
//   the next edge. A count written while counting is taken at the reload.
//
// Mode 3, square wave (period N; phase = which half is running)
//   phase         | CE                     | OUT  | ends
//   high half     | E, E-2, ... 2 (, 0)    | high | after (N+1)/2 edges: reload
//   low half      | E, E-2, ... 2          | low  | after N/2 edges: reload
//   E is N rounded down to even (an odd N loads N - 1); an odd N spends one
//   extra tick at the end of the high half (Choice: the CE reads 0 in that
//   tick, the count having expired). Gate low holds the count and
//   forces OUT high; a rising gate restarts the high half on the next edge.
//   A count written while counting is taken at the end of the current half.
//
// Mode 4, software triggered strobe / Mode 5, hardware triggered strobe
//   phase         | CE                     | OUT  | ends
//   loaded        | N - k                  | high | CE reaches 0
//   strobe        | 0                      | low  | one edge later
//   after         | FFFF, ... (wraps)      | high | a new count (4) / trigger (5)
//   Mode 4 loads on the edge after a count is written and the gate low holds
//   the count; mode 5 loads on the edge after a rising gate, as mode 1.
//   Choice: the strobe lasts one edge even if the gate falls during it.
//
// Choices the data sheet leaves open are marked "Choice:".
#include "platform/pc/pit8254.h"

namespace host {
namespace {

constexpr Ticks never = UINT64_MAX;

// BCD counts are kept as plain numbers 0..9999 and converted at the port.
std::uint16_t to_bcd(std::uint32_t v) {
    return static_cast<std::uint16_t>((v / 1000 % 10) << 12 | (v / 100 % 10) << 8 |
                                      (v / 10 % 10) << 4 | v % 10);
}

// Choice: a nibble above 9 counts as its value (A = 10 ...); the result is
// taken modulo 10,000.
std::uint32_t from_bcd(std::uint16_t raw) {
    const std::uint32_t v =
        (raw >> 12) * 1000u + (raw >> 8 & 15) * 100u + (raw >> 4 & 15) * 10u + (raw & 15);
    return v % 10000;
}

bool is_power_of_two(std::uint32_t n) {
    return (n & (n - 1)) == 0;
}

}  // namespace

// --- Formulas of the counting element ----------------------------------
// Inline: they are the whole of a busy-wait read.

// Ticks into the current period (rate, square); a division only when N is
// not a power of two (channel 0's 65,536 is).
inline std::uint32_t Pit8254::Counter::position(Ticks t) const {
    Ticks k = t - start;
    if (run == Run::square && start_low) k += high_ticks;
    if (period_mask) return static_cast<std::uint32_t>(k & period_mask);
    return static_cast<std::uint32_t>(k % value);
}

inline std::uint32_t Pit8254::Counter::count_at(Ticks t) const {
    std::uint32_t ce = value;
    switch (run) {
        case Run::held:
            break;
        case Run::down: {
            const Ticks k = t - start;
            if (!bcd) return (value - static_cast<std::uint32_t>(k)) & 0xFFFF;
            ce = value + modulus - static_cast<std::uint32_t>(k % modulus);
            break;
        }
        case Run::rate:
            ce = value - position(t);
            break;
        case Run::square: {
            std::uint32_t pos = position(t);
            if (pos >= high_ticks) pos -= high_ticks;
            ce = (value & ~1u) - 2 * pos;
            break;
        }
    }
    return bcd ? ce % modulus : ce & 0xFFFF;
}

inline std::uint16_t Pit8254::Counter::encoded_count(Ticks t) const {
    const std::uint32_t ce = count_at(t);
    return bcd ? to_bcd(ce) : static_cast<std::uint16_t>(ce);
}

bool Pit8254::Counter::out_at(Ticks t) const {
    switch (mode) {
        case 0:
        case 1:
            return t >= terminal || out_before;
        case 2:
            // Choice: with N = 1 (illegal in mode 2) the pulse never ends: OUT stays low.
            return run != Run::rate || position(t) != value - 1;
        case 3:
            // Choice: with N = 1 (illegal in mode 3) the low half is empty: OUT stays high.
            return run != Run::square || position(t) < high_ticks;
        default:  // 4, 5
            return t != terminal;
    }
}

// First tick in (after, before) at which OUT goes from low to high, from the
// current formula alone (the caller handles a pending load at `before`).
Ticks Pit8254::Counter::first_rise(Ticks after, Ticks before) const {
    Ticks rise = never;
    switch (mode) {
        case 0:
        case 1:
            if (!out_before && terminal != never && terminal > after) rise = terminal;
            break;
        case 2:
            if (run == Run::rate && value > 1) rise = after + (value - position(after));
            break;
        case 3:
            if (run == Run::square && value > 1) rise = after + (value - position(after));
            break;
        default:  // 4, 5: the strobe ends one edge after the terminal count
            if (terminal != never && terminal >= after) rise = terminal + 1;
            break;
    }
    return rise < before ? rise : never;
}

// --- Changes of state ---------------------------------------------------

// CR -> CE on clock edge `edge`; that edge does not count.
void Pit8254::Counter::load(Ticks edge) {
    const std::uint32_t n = count_reg;
    load_at = never;
    null_count = false;
    loaded = true;
    start = edge;
    value = n;
    terminal_ahead = false;
    switch (mode) {
        case 0:
        case 4:
            out_before = false;
            if (gate) {
                run = Run::down;
                terminal = edge + n;
            } else {
                // Loaded, but counting waits for the gate: N ticks after it rises.
                run = Run::held;
                terminal = never;
                terminal_ahead = true;
            }
            break;
        case 1:
        case 5:
            out_before = false;
            run = Run::down;
            terminal = edge + n;
            break;
        case 2:
        case 3:
            period_mask = is_power_of_two(n) ? n - 1 : 0;
            high_ticks = (n + 1) / 2;
            start_low = mode == 3 && load_low;
            // Choice: loaded with the gate low, mode 3's CE holds N rounded down
            // to even, as the odd-count load would leave it.
            if (gate) {
                run = mode == 2 ? Run::rate : Run::square;
            } else {
                run = Run::held;
                if (mode == 3) value = n & ~1u;
            }
            break;
    }
}

// Stop counting at `now` (mode 0 or 4 gate low, mode 2 or 3 gate low, the
// first byte of a mode 0 low/high write). OUT is handled by the caller.
void Pit8254::Counter::hold(Ticks now) {
    if (run == Run::down && terminal != never && now < terminal) {
        value = static_cast<std::uint32_t>(terminal - now);  // unwrapped: 1..N
        terminal_ahead = true;
        terminal = never;
    } else {
        value = count_at(now);
        // Past terminals stay: OUT stays high, or a strobe at `now` still ends.
    }
    run = Run::held;
}

// Mode 0 or 4: the gate rose; the next edge counts.
void Pit8254::Counter::resume(Ticks now) {
    if (run != Run::held || !loaded) return;
    run = Run::down;
    start = now;
    if (terminal_ahead) terminal = now + value;
    terminal_ahead = false;
}

// Rate or square wave: take the new count at the end of the running period
// (mode 2) or half-period (mode 3).
void Pit8254::Counter::defer_reload(Ticks now) {
    const std::uint32_t pos = position(now);
    if (run == Run::square && pos < high_ticks) {
        load_at = now + (high_ticks - pos);
        load_low = true;
    } else {
        load_at = now + (value - pos);
        load_low = false;
    }
    load_deferred = true;
}

void Pit8254::Counter::take_count(std::uint32_t count, Ticks now) {
    count_reg = count;
    has_count = true;
    null_count = true;
    const auto load_next_edge = [&] {
        load_at = now + 1;
        load_deferred = false;
        load_low = false;
    };
    switch (mode) {
        case 0:
            // Choice: a one-byte write drops OUT at once, as the first byte of a
            // low/high write does.
            hold(now);
            out_before = false;
            terminal = never;
            terminal_ahead = false;
            load_next_edge();
            break;
        case 4:
            load_next_edge();
            break;
        case 1:
        case 5:
            break;  // waits for a trigger
        default:    // 2, 3
            if (!loaded && load_at == never) {
                load_next_edge();
            } else if ((run == Run::rate || run == Run::square) && load_at == never) {
                defer_reload(now);
            }
            // Otherwise a load is already due (it reads the newest count) or the
            // gate holds the counter and its rise will load it.
            break;
    }
}

void Pit8254::Counter::program(std::uint8_t control_word, Ticks now) {
    sync(now);
    const std::uint32_t ce = count_at(now);
    control = control_word & 0x3F;
    access = control_word >> 4 & 3;
    mode = control_word >> 1 & 7;
    if (mode > 5) mode -= 4;
    bcd = control_word & 1;
    modulus = bcd ? 10000 : 65536;
    has_count = false;
    loaded = false;
    null_count = true;
    write_high_next = false;
    read_high_next = false;
    latched_bytes = 0;
    status_latched = false;
    load_at = never;
    load_deferred = false;
    // Choice: the CE (undefined on the data sheet) keeps its number, held.
    run = Run::held;
    value = ce % modulus;
    terminal = never;
    terminal_ahead = false;
    out_before = mode != 0;
}

void Pit8254::Counter::write_count(std::uint8_t byte, Ticks now) {
    sync(now);
    std::uint16_t raw = byte;
    if (access == 2) {
        raw = static_cast<std::uint16_t>(byte << 8);
    } else if (access == 3) {
        if (!write_high_next) {
            low_written = byte;
            write_high_next = true;
            if (mode == 0) {
                // Choice: this also cancels a load not yet done.
                hold(now);
                out_before = false;
                terminal = never;
                terminal_ahead = false;
                load_at = never;
            }
            return;
        }
        raw = static_cast<std::uint16_t>(low_written | byte << 8);
        write_high_next = false;
    }
    std::uint32_t count = bcd ? from_bcd(raw) : raw;
    if (count == 0) count = modulus;
    take_count(count, now);
}

std::uint8_t Pit8254::Counter::read(Ticks now) {
    if (status_latched) {
        status_latched = false;
        return latched_status;
    }
    std::uint16_t raw;
    if (latched_bytes) {
        // Choice: a latched low/high count is released after two reads,
        // whichever byte the flip-flop starts at.
        raw = latched_count;
        latched_bytes--;
    } else {
        sync(now);
        raw = encoded_count(now);
    }
    if (access == 1) return static_cast<std::uint8_t>(raw);
    if (access == 2) return static_cast<std::uint8_t>(raw >> 8);
    const bool high = read_high_next;
    read_high_next = !high;
    return static_cast<std::uint8_t>(high ? raw >> 8 : raw);
}

// A second latch before the first is read is ignored.
void Pit8254::Counter::latch_count(Ticks now) {
    if (latched_bytes) return;
    sync(now);
    latched_count = encoded_count(now);
    latched_bytes = access == 3 ? 2 : 1;
}

void Pit8254::Counter::latch_status(Ticks now) {
    if (status_latched) return;
    sync(now);
    // Choice: the mode bits are reported as written (6 and 7 stay 6 and 7).
    latched_status =
        static_cast<std::uint8_t>((out_at(now) ? 0x80 : 0) | (null_count ? 0x40 : 0) | control);
    status_latched = true;
}

void Pit8254::Counter::set_gate(bool high, Ticks now) {
    sync(now);
    if (high == gate) return;
    gate = high;
    switch (mode) {
        case 0:
        case 4:
            if (high) {
                resume(now);
            } else if (run == Run::down) {
                hold(now);
            }
            break;
        case 2:
        case 3:
            if (!high) {
                // The reload at the end of the period needs counting; a load
                // already due on the next edge still happens (held).
                if (load_deferred) load_at = never;
                load_deferred = false;
                if (run != Run::held) hold(now);
                break;
            }
            [[fallthrough]];
        default:  // 1, 5 and a rising gate in 2, 3: trigger
            // Choice: a trigger before any count was written is ignored.
            if (high && has_count) {
                load_at = now + 1;
                load_deferred = false;
                load_low = false;
            }
            break;
    }
}

// --- The chip ------------------------------------------------------------

Pit8254::Pit8254() {
    // Choice: an unprogrammed channel is as a control word for mode 0,
    // low/high, binary would leave it, with a CE of 0: OUT low, no count.
    for (Counter& c : counters_) c.program(0x30, 0);
    counters_[2].gate = false;

    // Channel 0 as the BIOS programmed it (control word 0x36, count 0): the
    // high half of the square wave began at tick 0.
    Counter& c0 = counters_[0];
    c0.program(0x36, 0);
    c0.count_reg = 65536;
    c0.has_count = true;
    c0.loaded = true;
    c0.null_count = false;
    c0.run = Run::square;
    c0.start = 0;
    c0.value = 65536;
    c0.period_mask = 65535;
    c0.high_ticks = 32768;
    c0.start_low = false;
    for (Counter& c : counters_) c.note_read_form();
}

void Pit8254::write(std::uint16_t port, std::uint8_t value, Ticks now) {
    apply_write(port, value, now);
    for (Counter& c : counters_) c.note_read_form();  // a read-back latches several
}

void Pit8254::apply_write(std::uint16_t port, std::uint8_t value, Ticks now) {
    if (port >= 0x40 && port <= 0x42) {
        counters_[port - 0x40].write_count(value, now);
        return;
    }
    if (port != 0x43) return;
    const int select = value >> 6;
    if (select == 3) {
        // Read-back: bits 3-1 select channels 2-0; bit 5 clear latches the
        // count, bit 4 clear the status.
        for (int ch = 0; ch < 3; ch++) {
            if (!(value & (2 << ch))) continue;
            if (!(value & 0x20)) counters_[ch].latch_count(now);
            if (!(value & 0x10)) counters_[ch].latch_status(now);
        }
    } else if ((value & 0x30) == 0) {
        counters_[select].latch_count(now);
    } else {
        counters_[select].program(value, now);
    }
}

std::uint8_t Pit8254::read_port(std::uint16_t port, Ticks now) {
    // Choice: the control register (and anything else) reads as a floating bus.
    if (port < 0x40 || port > 0x42) return 0xFF;
    Counter& c = counters_[port - 0x40];
    const std::uint8_t byte = c.read(now);
    c.note_read_form();
    return byte;
}

void Pit8254::set_gate(int channel, bool high, Ticks now) {
    if (channel < 0 || channel > 2) return;
    counters_[channel].set_gate(high, now);
    counters_[channel].note_read_form();
}

bool Pit8254::gate(int channel) const {
    return channel >= 0 && channel <= 2 && counters_[channel].gate;
}

bool Pit8254::output(int channel, Ticks now) {
    if (channel < 0 || channel > 2) return false;
    Counter& c = counters_[channel];
    c.sync(now);
    c.note_read_form();
    return c.out_at(now);
}

Ticks Pit8254::next_rising_edge(int channel, Ticks now) {
    if (channel < 0 || channel > 2) return never;
    counters_[channel].sync(now);
    counters_[channel].note_read_form();
    // Look ahead on a copy: through the current formula up to a pending
    // load, then through the formula the load starts (at most one more).
    Counter c = counters_[channel];
    Ticks from = now;
    for (;;) {
        const Ticks load_edge = c.load_at;
        const Ticks rise = c.first_rise(from, load_edge);
        if (rise != never || load_edge == never) return rise;
        const bool low_before = !c.out_at(load_edge - 1);
        c.load(load_edge);
        if (low_before && c.out_at(load_edge)) return load_edge;
        from = load_edge;
    }
}

}  // namespace host
