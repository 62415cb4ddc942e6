// The memory commands through the bus driver, as a PC sends them: M-W in
// pieces of at most 35 bytes, M-E, and M-R answered on channel 15.
#pragma once

#include <cstdint>
#include <vector>

#include "busdriver/bus.h"

namespace test {

// One command on channel 15: LISTEN, the bytes (EOI on the last), UNLISTEN.
inline int16_t send_command_bytes(uint8_t device, const std::vector<uint8_t>& bytes) {
    bus_listen(device);
    if (bus_status() == BUS_OK) bus_listen_secondary(0x6F);
    for (uint8_t b : bytes)
        if (bus_status() == BUS_OK) bus_put(b);
    if (bus_status() == BUS_OK) bus_unlisten();
    return bus_status();
}

inline int16_t memory_write(uint8_t device, uint16_t address, const std::vector<uint8_t>& data) {
    for (std::size_t at = 0; at < data.size(); at += 35) {
        const std::size_t n = std::min<std::size_t>(35, data.size() - at);
        std::vector<uint8_t> command = {
            'M', '-', 'W', uint8_t(address + at), uint8_t((address + at) >> 8), uint8_t(n)};
        command.insert(command.end(), data.begin() + std::ptrdiff_t(at),
                       data.begin() + std::ptrdiff_t(at + n));
        if (send_command_bytes(device, command) != BUS_OK) return bus_status();
    }
    return BUS_OK;
}

inline int16_t memory_execute(uint8_t device, uint16_t address) {
    return send_command_bytes(device, {'M', '-', 'E', uint8_t(address), uint8_t(address >> 8)});
}

// M-R of `count` bytes (1-255): the bytes without the CR, or fewer on a failure.
inline std::vector<uint8_t> memory_read(uint8_t device, uint16_t address, uint8_t count) {
    std::vector<uint8_t> bytes;
    if (send_command_bytes(
            device, {'M', '-', 'R', uint8_t(address), uint8_t(address >> 8), count}) != BUS_OK)
        return bytes;
    bus_talk(device);
    if (bus_status() == BUS_OK) bus_talk_secondary(0x6F);
    while (bus_status() == BUS_OK && bytes.size() < count) bytes.push_back(bus_receive_byte());
    if (bus_status() == BUS_OK) bus_receive_byte();  // the CR
    bus_untalk();
    return bytes;
}

}  // namespace test
