// The PC's I/O ports and control values that the driver uses.
#pragma once

#include <stdint.h>

const uint16_t PIT_CHANNEL0 = 0x40;    // timer channel 0 count (read only here)
const uint16_t PIT_CHANNEL2 = 0x42;    // timer channel 2 count
const uint16_t PIT_CONTROL = 0x43;     // timer control word
const uint16_t SYSTEM_CONTROL = 0x61;  // bit 0 gates timer channel 2
const uint16_t KEYBOARD_COMMAND = 0x64;

// Timer control words for channel 2, mode 1 (hardware-triggered one-shot), binary.
const uint8_t CH2_ONESHOT_HIGH_BYTE = 0xA2;  // count = byte * 256
const uint8_t CH2_ONESHOT_LOW_BYTE = 0x92;   // count = byte

const uint8_t KEYBOARD_DISABLE = 0xAD;
const uint8_t KEYBOARD_ENABLE = 0xAE;

// BIOS data area (segment 0x0040): base addresses of LPT1 to LPT4.
const uint16_t BIOS_LPT_TABLE = 0x0008;
// Low word of the count of timer interrupts that the BIOS keeps (18.2 a second).
const uint16_t BIOS_TIMER_COUNT = 0x006C;
