// From start.S to the program's entry point: constructors, Ctrl-C, memory, and the
// command line out of the PSP, as a list of steps.
#include <string.h>

#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

typedef void (*constructor)();
extern "C" constructor __init_array_start[], __init_array_end[];  // the linker script's

namespace {

// The program segment prefix, as DOS builds it in front of a .COM.
struct program_segment_prefix {
    uint8_t int20[2];
    uint16_t memory_end_segment;  // first paragraph past the program's memory
    uint8_t reserved[0x7C];
    uint8_t tail_length;  // command tail: its length, then the text and a CR
    char tail[127];
};
static_assert(sizeof(program_segment_prefix) == 256, "the PSP is 256 bytes");

const program_segment_prefix& psp() {
    return *reinterpret_cast<const program_segment_prefix*>(0);
}

const int max_arguments = 16;
char argument_text[128];
char* arguments[max_arguments + 1];

extern "C" void dos_note_break();  // start.S: sets dos_break_seen, IRET

void run_constructors() {
    for (constructor* c = __init_array_start; c != __init_array_end; c++) (*c)();
}

// Ctrl-C and Ctrl-Break must not end the program in the middle of a bus
// transfer (with the keyboard off, or a file open on the drive): they are
// only noted, for a program that asks platform_stop_requested() (KESTREL
// never does). DOS puts the old handler back when the program ends.
void ignore_break() {
    dos_registers r = {};
    r.eax = 0x2523;  // set vector 23h to DS:DX
    r.edx = near_offset(reinterpret_cast<const void*>(&dos_note_break));
    dos_call(r);
}

void set_up_memory() {
    enable_big_offsets();
    uint32_t end = memory_end_offset();
    if (!big_offsets_enabled() && end > 0x10000u) end = 0x10000u;
    heap_init(end);
}

// DOS hands over the command tail as typed; arguments are separated by
// blanks. DOS itself has no quoting; a program that asks for it
// (dos_program_takes_quotes) gets a run in double quotes as one argument,
// blanks included, the quotes dropped. argv[0] is the program's name.
int split_command_line() {
    const program_segment_prefix& p = psp();
    size_t length = p.tail_length < sizeof p.tail ? p.tail_length : sizeof p.tail - 1;
    memcpy(argument_text, p.tail, length);
    argument_text[length] = '\0';
    int count = 0;
    arguments[count++] = dos_program_name;
    bool in_word = false;
    bool quoted = false;
    size_t kept = 0;  // the text is compacted in place as quotes are dropped
    for (size_t i = 0; i < length; i++) {
        const char c = argument_text[i];
        if (c == '"' && dos_program_takes_quotes) {
            quoted = !quoted;
            if (!in_word) {
                in_word = true;
                if (count < max_arguments) arguments[count++] = &argument_text[kept];
            }
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (in_word) argument_text[kept++] = '\0';
            in_word = false;
        } else {
            if (!in_word) {
                in_word = true;
                if (count < max_arguments) arguments[count++] = &argument_text[kept];
            }
            argument_text[kept++] = c;
        }
    }
    argument_text[kept] = '\0';
    arguments[count] = nullptr;
    return count;
}

}  // namespace

extern "C" {
volatile uint8_t dos_break_seen;  // zero from start.S's clearing of the .bss
}

bool platform_stop_requested() {
    return dos_break_seen != 0;
}

uint32_t memory_end_offset() {
    const uint32_t segment = own_segment();
    const uint32_t end = psp().memory_end_segment;
    return end > segment ? (end - segment) * 16 : 0;
}

int dos_start() {
    run_constructors();
    ignore_break();
    set_up_memory();
    const int argc = split_command_line();
    return dos_program_main(argc, arguments);
}
