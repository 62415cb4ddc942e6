// The DOS runtime of KESTREL.COM: what stands between the system code and
// DOS, the BIOS and the PC. One file per concern; their functions by file.
// start.S enters the program; the C library subset (include/) lives in
// string.cpp, heap.cpp and file_output.cpp, C++'s support in cxx_support.cpp.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// interrupt_call.cpp: software interrupts into DOS and the BIOS.
struct dos_registers {
    uint32_t eax, ebx, ecx, edx;
    uint32_t edi;  // with ES = DS: a second name for rename (AH 56h)
    bool carry;    // DOS reports failure with the carry flag
};
void dos_call(dos_registers& r);         // INT 21h
void bios_video_call(dos_registers& r);  // INT 10h
[[noreturn]] void dos_exit(uint8_t status);
// The address of a byte of our data segment as DOS takes it (DS:DX): the
// offset, which must be below 64 KB.
uint16_t near_offset(const void* p);

// far_memory.cpp: outside our data segment, through FS (never touched by gcc).
uint16_t read_far_word(uint16_t segment, uint16_t offset);
uint16_t program_segment();  // CS: the code, after the PSP (kestrel_com.ld)
uint16_t data_segment();     // DS = ES = SS: data, stack and heap

// big_offsets.cpp: 32-bit offsets over all of conventional memory ("unreal
// mode"), impossible in virtual-8086 mode.
bool in_v86_mode();
bool enable_big_offsets();  // false in V86 mode
bool big_offsets_enabled();
void refresh_big_offsets();  // after DOS or the BIOS ran: they may have reset the limit

// heap.cpp: malloc and free over our memory past the stack.
void heap_init(uint32_t end);  // end: first offset past the usable memory

// format.cpp: bounded printf-style formatting. Conversions d, i, u, x, X,
// c, s and %%, with the flags '-' and '0', a width and the l modifier.
// Returns the length of the whole text, of which at most size - 1 bytes
// and a terminating zero are stored.
int format_text(char* out, size_t size, const char* format, va_list args);

// console.cpp: standard output through DOS (a line feed goes out as CR LF),
// the cursor through the BIOS, keys through DOS function 07h.
void console_write(const char* text, size_t length);

// file_names.cpp: what stands at a path (platform.h), renames, and the
// platform's conventions.

// file_output.cpp: files (stdio.h and platform.h). A failed DOS call's
// error code, kept for file_error_text().
void note_file_error(uint16_t code);

// ports.cpp: port I/O, and whether timer channel 2 counts at all.
bool timer2_counts();

// start_notes.cpp: platform_start_notes, the timer check and the V86 note.

// dos_start.cpp: from start.S to the program's dos_program_main.
extern "C" int dos_start();
// Given by each .COM's program: its entry point and its name (argv[0]).
int dos_program_main(int argc, char** argv);
extern char dos_program_name[];  // writable: argv[0] is a char*
// Whether a run in double quotes is one argument (DOS itself has no quoting).
extern const bool dos_program_takes_quotes;
// What DOS gave the program: its memory's end as an offset of the data segment.
uint32_t memory_end_offset();
