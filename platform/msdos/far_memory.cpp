// Memory outside the data segment (the PSP, the BIOS data area), through FS:
// gcc never uses FS, so nothing has to be put back.
#include "platform/msdos/dos_runtime.h"

uint16_t read_far_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "movw %%fs:(%k[offset]), %w[value]"
        : [value] "=r"(value)
        : [segment] "r"(segment), [offset] "r"(uint32_t(offset))
        : "memory");
    return value;
}

uint16_t program_segment() {
    uint16_t segment;
    asm("movw %%cs, %w0" : "=r"(segment));
    return segment;
}

uint16_t data_segment() {
    uint16_t segment;
    asm("movw %%ds, %w0" : "=r"(segment));
    return segment;
}
