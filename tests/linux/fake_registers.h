// A fake register set in place of the machine's ports: it grants what it is
// told to, records every access, and behaves as a working parallel port at
// the granted base (the data and control registers latch what is written)
// or as an address with nothing behind it (every read 0xFF).
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/linux/io_registers.h"
#include "platform/linux/tick_clock.h"

namespace fake {

struct Access {
    std::uint16_t port;
    std::uint8_t value;
    bool write;
    bool operator==(const Access&) const = default;
};

class Registers final : public realpc::IoRegisters {
  public:
    int refuse_with = 0;       // errno value grant() answers with, 0 = grant
    bool port_present = true;  // false: nothing answers at any address
    std::vector<std::pair<std::uint16_t, unsigned>> grants;
    std::vector<Access> accesses;
    std::map<std::uint16_t, std::uint8_t> latches;

    int grant(std::uint16_t first, unsigned count) override {
        grants.push_back({first, count});
        return refuse_with;
    }
    std::uint8_t in(std::uint16_t port) override {
        const std::uint8_t value = port_present ? latches[port] : 0xFF;
        accesses.push_back({port, value, false});
        return value;
    }
    void out(std::uint16_t port, std::uint8_t value) override {
        accesses.push_back({port, value, true});
        latches[port] = value;
    }

    // Every port accessed, whether read or written.
    std::vector<std::uint16_t> ports_touched() const {
        std::vector<std::uint16_t> ports;
        for (const Access& a : accesses) ports.push_back(a.port);
        return ports;
    }
};

// A clock the test moves by hand, and that moves `step_ns` on each reading.
class Clock final : public realpc::NanosecondClock {
  public:
    std::uint64_t ns = 5'000'000'000;  // not zero: the start is taken from it
    std::uint64_t step_ns = 0;
    unsigned readings = 0;
    std::uint64_t now_ns() override {
        readings++;
        const std::uint64_t t = ns;
        ns += step_ns;
        return t;
    }
};

}  // namespace fake
