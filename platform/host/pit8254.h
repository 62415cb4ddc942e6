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
    std::uint8_t read(std::uint16_t port, Ticks now);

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
    // (private state: the implementation's own)
};

}  // namespace host
