// The PC as kestrel's driver sees it under Linux: the parallel port with the
// cable is the machine's own (its three registers, and nothing else, go to
// the hardware); the timer and port 0x61 are served by the same 8254 model
// as in the simulation, fed by the monotonic clock, so the program's timing
// holds whatever the chipset does with its legacy timer (clock-gated,
// stopped, or channel 0 owned by the kernel); the keyboard controller's
// command port takes the driver's writes and keeps them to itself, because
// the kernel owns the keyboard and switching it off from user space could
// leave the machine without one; and the BIOS table of parallel ports comes
// from the kernel's list.
#pragma once

#include <cstdint>

#include "platform/linux/io_registers.h"
#include "platform/linux/parport_list.h"
#include "platform/linux/tick_clock.h"
#include "platform/pc/pc_board.h"
#include "platform/pc/tick_time.h"

namespace realpc {

// The cable port's registers: data, status, control.
constexpr unsigned cable_port_registers = 3;

// How long a port access of the ISA bus takes, at the least: the timer and
// port 0x61 served here are paced to it. The driver's waits rely on it, as
// on every PC: a one-shot's gate pulse is followed by the clock edge that
// loads the count before the next read of the count can come. Served in a
// few nanoseconds instead, that read would see the previous count and end
// delay_long at once.
constexpr std::uint64_t isa_access_ns = 1000;

class RealPc {
  public:
    // `cable_base` is the base of the port granted to the process (its three
    // registers); `lpt` is what the BIOS table holds. The timer starts as
    // the BIOS leaves it, at the moment the RealPc is made.
    // Served accesses come at least `access_ns` apart.
    RealPc(IoRegisters& registers, NanosecondClock& clock, std::uint16_t cable_base,
           const LptTable& lpt, std::uint64_t access_ns = isa_access_ns);

    std::uint8_t in(std::uint16_t port) {
        if (is_cable_port(port)) return registers_.in(port);
        // Any other port is nothing of ours: as an empty ISA address reads.
        return host::PcBoard::serves(port) ? board_.read(port, now()) : 0xFF;
    }
    void out(std::uint16_t port, std::uint8_t value) {
        if (is_cable_port(port)) return registers_.out(port, value);
        // Never to the hardware: it was not granted, and is not ours.
        if (host::PcBoard::serves(port)) board_.write(port, value, now());
    }
    std::uint16_t bios_word(std::uint16_t offset) const {
        return board_.bios_word(offset, host::ticks_at(clock_.now_ns() - start_ns_));
    }

    // The timer, port 0x61 and the keyboard commands taken (and not passed on).
    const host::PcBoard& board() const { return board_; }

  private:
    bool is_cable_port(std::uint16_t port) const {
        return std::uint16_t(port - cable_base_) < cable_port_registers;
    }
    // The tick of a served access, once the last one has had its time.
    host::Ticks now() {
        std::uint64_t ns = clock_.now_ns();
        while (ns < next_access_ns_) ns = clock_.now_ns();
        next_access_ns_ = ns + access_ns_;
        return host::ticks_at(ns - start_ns_);
    }

    IoRegisters& registers_;
    NanosecondClock& clock_;
    const std::uint16_t cable_base_;
    const std::uint64_t start_ns_;
    const std::uint64_t access_ns_;
    std::uint64_t next_access_ns_;
    host::PcBoard board_;  // port 0x61 at 0 (channel 2's gate low) at start
};

}  // namespace realpc
