// The raw I/O registers behind kestrel's parallel port: one byte in or out
// of a port, and the kernel's grant of access to a range of ports. The real
// set (io_registers_x86.cpp) uses ioperm, inb and outb; tests stand a fake
// register set in its place.
#pragma once

#include <cstdint>

namespace realpc {

class IoRegisters {
  public:
    virtual ~IoRegisters() = default;

    // Asks the kernel for access to `count` ports from `first` on.
    // 0 when granted, otherwise the errno value of the refusal.
    virtual int grant(std::uint16_t first, unsigned count) = 0;

    // One machine access each. Only for ports granted above; also called
    // from a signal handler, so an implementation must be async-signal-safe.
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

// The machine's own registers (x86 only).
IoRegisters& machine_registers();

}  // namespace realpc
