// From start.S to the program's entry point: constructors, memory, and the
// command line out of the PSP, as a list of steps.

#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

typedef void (*constructor)();
extern "C" constructor __init_array_start[], __init_array_end[];  // the linker script's

namespace {

// The program segment prefix, as DOS builds it in front of a .COM: at
// offset 0 of the code segment, outside the data segment.
const uint16_t psp_memory_end = 2;  // first paragraph past the program's memory
const uint16_t psp_tail = 0x80;     // command tail: its length, then the text and a CR
const size_t tail_room = 127;

uint16_t psp_word(uint16_t offset) {
    return read_far_word(program_segment(), offset);
}

const int max_arguments = 16;
char argument_text[128];
char* arguments[max_arguments + 1];

void run_constructors() {
    for (constructor* c = __init_array_start; c != __init_array_end; c++) (*c)();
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
    const size_t tail_length = psp_word(psp_tail) & 0xFF;
    const size_t length = tail_length < tail_room ? tail_length : tail_room - 1;
    for (size_t i = 0; i < length; i++)
        argument_text[i] = char(psp_word(uint16_t(psp_tail + 1 + i)));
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
// Set by start.S's Ctrl-C handler; zero from its clearing of the .bss.
volatile uint8_t dos_break_seen;
}

bool platform_stop_requested() {
    return dos_break_seen != 0;
}

uint32_t memory_end_offset() {
    const uint32_t segment = data_segment();
    const uint32_t end = psp_word(psp_memory_end);
    return end > segment ? (end - segment) * 16 : 0;
}

int dos_start() {
    run_constructors();
    set_up_memory();
    const int argc = split_command_line();
    return dos_program_main(argc, arguments);
}
