// 32-bit offsets past 64 KB ("unreal mode"): a moment in protected mode loads
// DS, ES, FS and GS with a 4 GB limit; back in real mode, reloading them sets
// their base again but leaves that limit, so gcc's 32-bit offsets reach all
// of conventional memory. A memory manager in virtual-8086 mode forbids the
// switch (and SMSW shows PE set there), so the heap then stays in 64 KB.
#include "platform/msdos/dos_runtime.h"

namespace {

// A segment descriptor as the 386 defines it.
struct segment_descriptor {
    uint16_t limit_low;
    uint16_t base_low;
    uint8_t base_middle;
    uint8_t access;
    uint8_t flags_limit_high;  // G D/B 0 AVL, limit 16-19
    uint8_t base_high;
};
static_assert(sizeof(segment_descriptor) == 8, "a descriptor is 8 bytes");

// LGDT's operand: limit, then the table's linear address.
struct __attribute__((packed)) table_pointer {
    uint16_t limit;
    uint32_t base;
};
static_assert(sizeof(table_pointer) == 6, "LGDT takes 6 bytes");

// Selector 0: null. Selector 8: data, base 0, limit 4 GB in pages, writable.
const segment_descriptor descriptors[2] = {
    {0, 0, 0, 0, 0, 0},
    {0xFFFF, 0, 0, 0x92, 0x8F, 0},
};

bool enabled = false;

void load_big_limits() {
    table_pointer table = {sizeof descriptors - 1,
                           uint32_t(data_segment()) * 16 + reinterpret_cast<uint32_t>(descriptors)};
    // Interrupts off while PE is set: a real-mode handler would fault. The
    // short jumps flush the prefetch queue as a 386 needs.
    // LGDT comes before PUSHFL: the operand may be addressed through ESP.
    asm volatile(
        "lgdtl %[table]\n\t"
        "pushfl\n\t"
        "cli\n\t"
        "movl %%cr0, %%eax\n\t"
        "orb $1, %%al\n\t"
        "movl %%eax, %%cr0\n\t"
        "jmp 1f\n"
        "1:\n\t"
        "movw $8, %%bx\n\t"
        "movw %%bx, %%ds\n\t"
        "movw %%bx, %%es\n\t"
        "movw %%bx, %%fs\n\t"
        "movw %%bx, %%gs\n\t"
        "andb $0xFE, %%al\n\t"
        "movl %%eax, %%cr0\n\t"
        "jmp 2f\n"
        "2:\n\t"
        "movw %w[data], %%ds\n\t"
        "movw %w[data], %%es\n\t"
        "popfl"
        :
        : [table] "m"(table), [data] "c"(data_segment())
        : "eax", "ebx", "memory", "cc");
}

}  // namespace

bool in_v86_mode() {
    uint16_t machine_status;
    asm volatile("smsw %w0" : "=r"(machine_status));
    return machine_status & 1;  // PE set while we run real-mode code
}

bool enable_big_offsets() {
    if (in_v86_mode()) return false;
    load_big_limits();
    enabled = true;
    return true;
}

bool big_offsets_enabled() {
    return enabled;
}

void refresh_big_offsets() {
    if (enabled) load_big_limits();
}
