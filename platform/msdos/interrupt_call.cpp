// Software interrupts into DOS and the BIOS. gcc keeps ES = DS = SS and never
// touches FS or GS; a handler may change any register, so all that gcc
// relies on is saved around the call.
#include "platform/msdos/dos_runtime.h"

static_assert(sizeof(uint32_t) == 4 && sizeof(void*) == 4, "gcc's 16-bit code has 32-bit pointers");

template <int vector>
static inline void call_interrupt(dos_registers& r) {
    bool carry;
    // Some BIOSes lose BP, SI and DI in video calls; DS and ES are put back in
    // case a handler changed them. CLD: gcc assumes the direction flag clear.
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int %[vector]\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp\n\t"
        "cld"
        : "+a"(r.eax), "+b"(r.ebx), "+c"(r.ecx), "+d"(r.edx), "+D"(r.edi), "=@ccc"(carry)
        : [vector] "i"(vector)
        : "esi", "memory");
    r.carry = carry;
    refresh_big_offsets();
}

void dos_call(dos_registers& r) {
    call_interrupt<0x21>(r);
}

void bios_video_call(dos_registers& r) {
    call_interrupt<0x10>(r);
}

void dos_exit(uint8_t status) {
    dos_registers r = {};
    r.eax = 0x4C00u | status;
    dos_call(r);
    for (;;) {
    }
}

uint16_t near_offset(const void* p) {
    return uint16_t(reinterpret_cast<uint32_t>(p));
}
