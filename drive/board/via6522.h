// A 6522 VIA as the drive's board uses it: two ports with their direction
// registers, timer 1 (one-shot or free-running) and timer 2 (one-shot), the
// interrupt flag and enable registers, the CA1 input with its edge and the
// port A latch; ACR, PCR and the shift register are kept and read back.
//
// Time is the CPU's cycle count, passed in on every access. The timers are
// worked out from the cycles since they were loaded, never ticked (as the
// PC's 8254 model does it):
//
//   T1 written at cycle w with N:  counter N at w+1, N-1 at w+2, ... 0 at
//   w+1+N, $FFFF at w+2+N (IFR bit 6 set). Free-running (ACR bit 6), it
//   reloads N from the latch the cycle after: one period is N+2 cycles.
//   One-shot, it counts on through $FFFF without setting the flag again.
//   T2 (always one-shot here; pulse counting is not modelled) the same.
//
// Choices the data sheet leaves open, or that the board never uses:
// - PB7 as timer 1's output (ACR bit 7) and the shift register's clocking
//   are not modelled; the shift register is a plain register.
// - CA2, CB1 and CB2 give no interrupt flags; the PCR only says what the
//   board makes of them (the disk's SO gate and read/write mode).
// - Port A reads the latch with latching on, and the last latched byte with
//   it off (the board's port A has no live value of its own).
#pragma once

#include <cstdint>

namespace sim::board {

using Cycles = std::uint64_t;
constexpr Cycles no_cycle = ~Cycles(0);

// Register numbers.
namespace via_reg {
constexpr int orb = 0x0, ora = 0x1, ddrb = 0x2, ddra = 0x3;
constexpr int t1c_l = 0x4, t1c_h = 0x5, t1l_l = 0x6, t1l_h = 0x7;
constexpr int t2c_l = 0x8, t2c_h = 0x9, sr = 0xA, acr = 0xB, pcr = 0xC;
constexpr int ifr = 0xD, ier = 0xE, ora_nh = 0xF;
}  // namespace via_reg

// Interrupt flag bits.
namespace via_irq {
constexpr std::uint8_t ca2 = 0x01, ca1 = 0x02, sr = 0x04, cb2 = 0x08, cb1 = 0x10;
constexpr std::uint8_t t2 = 0x20, t1 = 0x40, any = 0x80;
}  // namespace via_irq

class Via6522 {
  public:
    // The state after RESET: everything 0, the timers stopped (they run
    // from the first write of their high byte).
    void reset();

    // Register access by the CPU at cycle `c`, with its side effects
    // (flags cleared by reading or writing a timer or port A). `pins_b` /
    // `pins_a` are the levels on the port's input pins.
    std::uint8_t read(int reg, Cycles c, std::uint8_t pins_b, std::uint8_t pins_a = 0xFF);
    void write(int reg, std::uint8_t value, Cycles c);
    // What a read would give, without its side effects (for M-R).
    std::uint8_t peek(int reg, Cycles c, std::uint8_t pins_b, std::uint8_t pins_a = 0xFF) const;

    // The CA1 pin took `level` at cycle `c`; the active edge (PCR bit 0:
    // 1 rising, 0 falling) sets the CA1 flag and, with ACR bit 0, latches
    // `port_a` into port A's input latch.
    void set_ca1(bool level, Cycles c, std::uint8_t port_a = 0xFF);
    // An active CA1 edge at cycle `c` with `port_a` on the port (a pulse:
    // the board's BYTE READY).
    void ca1_pulse(Cycles c, std::uint8_t port_a);

    // The IRQ output at cycle `c`: some flag set whose interrupt is enabled.
    bool irq(Cycles c) {
        if (c >= next_flag_) catch_up(c);
        return (ifr_ & ier_ & 0x7F) != 0;
    }
    // The first cycle after `c` at which a timer may set a flag (no_cycle if
    // none will): the IRQ output cannot change before then without an access.
    Cycles next_flag_cycle() const { return next_flag_; }
    std::uint8_t flags(Cycles c) {
        if (c >= next_flag_) catch_up(c);
        return ifr_;
    }
    void clear_flags(std::uint8_t bits) { ifr_ &= std::uint8_t(~bits); }

    std::uint8_t orb() const { return orb_; }
    std::uint8_t ddrb() const { return ddrb_; }
    std::uint8_t ora() const { return ora_; }
    std::uint8_t pcr() const { return pcr_; }
    std::uint8_t acr() const { return acr_; }
    std::uint8_t ier() const { return ier_; }
    // Port B's pins as an output drives them: output bits from ORB; an input
    // bit floats high (the board's pull-ups), as a port in RESET does.
    std::uint8_t port_b_out() const { return std::uint8_t((orb_ & ddrb_) | ~ddrb_); }

    // Timer 1's counter at `c`, and its latch.
    std::uint16_t t1_counter(Cycles c) const;
    std::uint16_t t1_latch() const { return t1_latch_; }
    std::uint16_t t2_counter(Cycles c) const;

  private:
    void catch_up(Cycles c);
    void plan_next_flag();
    bool t1_free_running() const { return (acr_ & 0x40) != 0; }

    std::uint8_t orb_ = 0, ora_ = 0, ddrb_ = 0, ddra_ = 0;
    std::uint8_t acr_ = 0, pcr_ = 0, sr_ = 0, ifr_ = 0, ier_ = 0;
    std::uint8_t latch_a_ = 0xFF;  // port A's input latch
    bool ca1_level_ = false;

    // Timer 1: counter value t1_value_ at cycle t1_start_ (it counts down
    // from there); the next underflow that sets the flag at t1_flag_at_.
    std::uint16_t t1_latch_ = 0;
    Cycles t1_start_ = 0;
    std::uint16_t t1_value_ = 0;
    Cycles t1_flag_at_ = no_cycle;
    // Timer 2: its low latch, counter t2_value_ at t2_start_, flag at t2_flag_at_.
    std::uint8_t t2_latch_l_ = 0;
    Cycles t2_start_ = 0;
    std::uint16_t t2_value_ = 0;
    Cycles t2_flag_at_ = no_cycle;
    Cycles next_flag_ = no_cycle;
};

}  // namespace sim::board
