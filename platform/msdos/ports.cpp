// Port I/O and the BIOS data area for the driver, and the check that timer
// channel 2 counts at all (start_notes.cpp asks it before the bus is set
// up): some boards gate the 8254's clock, and every bus wait would then last
// forever.
#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

namespace {

inline uint8_t raw_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void raw_out(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

uint16_t latched_count2() {
    raw_out(0x43, 0x80);  // latch channel 2
    const uint8_t low = raw_in(0x42);
    return uint16_t(raw_in(0x42) << 8 | low);
}

}  // namespace

bool timer2_counts() {
    const uint8_t system_control = raw_in(0x61);
    raw_out(0x61, uint8_t((system_control & ~0x02) | 0x01));  // gate on, speaker off
    raw_out(0x43, 0xB4);  // channel 2, low then high byte, mode 2, binary
    raw_out(0x42, 0xFF);
    raw_out(0x42, 0xFF);
    const uint16_t first = latched_count2();
    bool counts = false;
    // At 1.19 MHz the count moves within a few accesses; 2,000 reads give
    // the slowest clock a millisecond or more.
    for (int i = 0; i < 2000 && !counts; i++) counts = latched_count2() != first;
    raw_out(0x61, system_control);
    return counts;
}

uint8_t port_in(uint16_t port) {
    return raw_in(port);
}

void port_out(uint16_t port, uint8_t value) {
    raw_out(port, value);
}

uint16_t bios_word(uint16_t offset) {
    return read_far_word(0x40, offset);
}
