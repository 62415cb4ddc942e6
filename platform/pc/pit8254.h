// The PC's 8254 programmable interval timer, channels 0 to 2, at 1,193,182 Hz.
//
// A pure function of elapsed input-clock ticks: the caller says what tick it
// is on every access (the number of clock edges since the timer was made),
// and the model turns the ticks since its last update into counts by
// arithmetic, never tick by tick. So the simulated PC drives it from its
// virtual clock and the Linux build from the real monotonic clock.
#pragma once

#include <cstdint>

namespace host {

using Ticks = std::uint64_t;
constexpr std::uint32_t pit_hz = 1193182;

class Pit8254 {
  public:
    // Channel 0 as the BIOS leaves it: mode 3, count 65,536, low-then-high
    // access, gate high, counting since tick 0. Channels 1 and 2 are
    // unprogrammed; gates 0 and 1 are high, gate 2 is low.
    Pit8254();

    // Ports 0x40-0x42 (channel counts) and 0x43 (control word), at tick `now`.
    // `now` never goes backwards from one call to the next.
    void write(std::uint16_t port, std::uint8_t value, Ticks now);
    std::uint8_t read(std::uint16_t port, Ticks now) {
        const unsigned channel = port - 0x40u;
        return channel < 3 ? read_channel(int(channel), now) : read_port(port, now);
    }
    // The same for a channel's port (0x40 + `channel`) known to the caller.
    std::uint8_t read_channel(int channel, Ticks now) {
        std::uint8_t byte;
        if (counters_[channel].read_running(now, byte)) return byte;
        return read_port(std::uint16_t(0x40 + channel), now);
    }

    // Gate input of a channel (channel 2's gate is bit 0 of port 0x61).
    void set_gate(int channel, bool high, Ticks now);
    bool gate(int channel) const;

    // Level of a channel's OUT pin at tick `now`.
    bool output(int channel, Ticks now);

    // The first tick after `now` at which the channel's OUT rises (the
    // timer interrupt for channel 0), or UINT64_MAX if it never will as
    // programmed.
    Ticks next_rising_edge(int channel, Ticks now);

  private:
    // How the counting element moves from `start` on, until the next access
    // that changes it. Each is a closed formula of the ticks since `start`.
    enum class Run : std::uint8_t {
        held,    // not counting: nothing loaded yet, or the gate stops it
        down,    // modes 0, 1, 4, 5: one count per tick, wrapping through 0
        rate,    // mode 2: N down to 1, reloading every N ticks
        square,  // mode 3: two half-periods a period, two counts per tick
    };

    // One channel. Member functions take the tick of the access; none of
    // them loops over ticks.
    struct Counter {
        // Programming, as the last control word and count writes left it.
        std::uint8_t control = 0x30;  // control word bits 5-0 (status byte)
        std::uint8_t mode = 0;        // 0 to 5; 6 and 7 are folded onto 2 and 3
        std::uint8_t access = 3;      // 1 low byte, 2 high byte, 3 low then high
        bool bcd = false;
        std::uint32_t modulus = 65536;    // 65,536 binary, 10,000 BCD
        std::uint32_t count_reg = 65536;  // the written count, 1..modulus
        bool has_count = false;           // a whole count written since the control word
        bool loaded = false;              // the counting element took one since then
        bool null_count = true;           // count register not yet in the counting element
        bool write_high_next = false;     // low/high write flip-flop
        bool read_high_next = false;      // low/high read flip-flop
        std::uint8_t low_written = 0;     // first byte of a low/high count write

        // Latches (counter latch and read-back commands).
        std::uint8_t latched_bytes = 0;  // count bytes still to be read from the latch
        std::uint16_t latched_count = 0;
        bool status_latched = false;
        std::uint8_t latched_status = 0;

        bool gate = true;

        // Counting element from tick `start` on (held: `value` itself; down:
        // `value` at `start`, unwrapped; rate and square: `value` is N).
        Run run = Run::held;
        Ticks start = 0;
        std::uint32_t value = 0;
        std::uint32_t period_mask = 0;  // rate, square: N - 1 when N is a power of two
        std::uint32_t high_ticks = 0;   // square: length of the high half-period
        bool start_low = false;         // square: the half the period began in (phase)
        bool out_before = false;        // modes 0, 1: OUT until the terminal count
        bool terminal_ahead = false;    // held in mode 0 or 4 before the terminal count
        Ticks terminal = UINT64_MAX;    // modes 0, 1, 4, 5: tick the count reaches 0

        // A count-register transfer due at a clock edge (UINT64_MAX: none).
        Ticks load_at = UINT64_MAX;
        bool load_deferred = false;  // rate, square: at the end of the period or half
        bool load_low = false;       // square: the transfer starts the low half

        void program(std::uint8_t control_word, Ticks now);
        void write_count(std::uint8_t byte, Ticks now);
        std::uint8_t read(Ticks now);
        void latch_count(Ticks now);
        void latch_status(Ticks now);
        void set_gate(bool high, Ticks now);

        void sync(Ticks now) {
            if (now >= load_at) load(load_at);
        }
        // Whether a read without a latch is the formula alone: a binary
        // count running down (channel 2's one-shot) or a square wave of a
        // power-of-two period (channel 0 as the BIOS left it), nothing
        // latched. Worked out after every access that may change it, so that
        // the reads that busy waits repeat test one flag.
        bool plain_read = false;
        void note_read_form() {
            plain_read = !bcd && !latched_bytes && !status_latched &&
                         (run == Run::down || (run == Run::square && period_mask));
        }
        // Such a read, with no load due: the same byte as read(), moving the
        // read flip-flop as it does; false when the case is not this one.
        bool read_running(Ticks now, std::uint8_t& byte) {
            if (!plain_read || now >= load_at) return false;
            std::uint32_t count;
            if (run == Run::down) {
                count = (value - std::uint32_t(now - start)) & 0xFFFF;
            } else {
                std::uint32_t pos =
                    std::uint32_t((now - start + (start_low ? high_ticks : 0)) & period_mask);
                if (pos >= high_ticks) pos -= high_ticks;
                count = ((value & ~1u) - 2 * pos) & 0xFFFF;
            }
            bool high = access == 2;
            if (access == 3) {
                high = read_high_next;
                read_high_next = !high;
            }
            byte = static_cast<std::uint8_t>(high ? count >> 8 : count);
            return true;
        }
        void load(Ticks edge);
        void take_count(std::uint32_t count, Ticks now);
        void hold(Ticks now);
        void resume(Ticks now);
        void defer_reload(Ticks now);
        std::uint32_t position(Ticks t) const;
        std::uint32_t count_at(Ticks t) const;
        std::uint16_t encoded_count(Ticks t) const;
        bool out_at(Ticks t) const;
        Ticks first_rise(Ticks after, Ticks before) const;
    };

    std::uint8_t read_port(std::uint16_t port, Ticks now);
    void apply_write(std::uint16_t port, std::uint8_t value, Ticks now);

    Counter counters_[3];
};

}  // namespace host
