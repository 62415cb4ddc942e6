// What KESTREL.COM's runtime has to say before the bus is set up: a timer
// whose channel 2 does not count ends the program (every bus wait would last
// forever), and in virtual-8086 mode a note says that item (3) cannot
// finish (it needs 32-bit offsets, which V86 mode does not allow).
#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

platform_notes platform_start_notes() {
    platform_notes notes = {nullptr, nullptr};
    if (!timer2_counts()) {
        notes.refusal = "Timer channel 2 does not count: KESTREL cannot time the bus here\n";
    } else if (in_v86_mode()) {
        notes.note =
            "Note: the PC runs in V86 mode (EMM386?): item (3) needs real mode to finish\n";
    }
    return notes;
}
