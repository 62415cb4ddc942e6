// Buses for CPU tests: 64 KB of plain memory, and the same memory with a
// log of every bus cycle.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "drive/m6502/cpu6502.h"

namespace m6502_test {

// Memory starts as zeros, and a 16-bit address cannot reach outside the 64 KB array.
struct FlatMemory {
    std::array<std::uint8_t, 0x10000> bytes{};

    std::uint8_t read(std::uint16_t address) { return bytes[address]; }
    void write(std::uint16_t address, std::uint8_t value) { bytes[address] = value; }

    void put(std::uint16_t address, std::initializer_list<std::uint8_t> data) {
        // The address wraps, so data put at $FFFF continues at $0000.
        for (std::uint8_t b : data) bytes[address++] = b;
    }
    void put_word(std::uint16_t address, std::uint16_t word) {
        // Low byte first, as the 6502 reads its vectors.
        put(address, {std::uint8_t(word), std::uint8_t(word >> 8)});
    }
};

struct Access {
    std::uint64_t cycle;  // Cpu::cycles during the access
    bool write;
    std::uint16_t address;
    std::uint8_t value;
    bool operator==(const Access&) const = default;
};

// These methods hide the base's and are not virtual: accesses through a FlatMemory reference are
// not logged. put and put_word store straight into bytes, so setting up a test leaves no entries.
struct LoggingMemory : FlatMemory {
    explicit LoggingMemory(const sim::m6502::Cpu& cpu) : cpu(cpu) {}

    std::uint8_t read(std::uint16_t address) {
        const std::uint8_t value = FlatMemory::read(address);
        log.push_back({cpu.cycles, false, address, value});
        return value;
    }
    void write(std::uint16_t address, std::uint8_t value) {
        log.push_back({cpu.cycles, true, address, value});
        FlatMemory::write(address, value);
    }

    // Must outlive this object, since each access reads its cycle counter.
    const sim::m6502::Cpu& cpu;
    std::vector<Access> log;
};

}  // namespace m6502_test
