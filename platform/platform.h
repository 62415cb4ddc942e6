// What the bus driver and the front end call instead of touching hardware.
// One implementation is linked per build: the simulated PC (kestrel-sim),
// the real parallel port under Linux (kestrel), or the PC itself (DOS).
#pragma once

#include <stdint.h>
#include <stdio.h>

// One byte from / to an I/O port. Each call is exactly one machine access.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// A 16-bit word of the BIOS data area (segment 0x0040) at the given offset.
uint16_t bios_word(uint16_t offset);

// Text console, 80 x 25. Columns and rows are 1-based.
void console_clear();
void console_move_cursor(int column, int row);
int console_cursor_row();
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One key without echo and without break checking. A cursor or function key
// arrives as 0 followed by its PC scan code.
uint8_t console_read_key();

// Files beside a final name, so that a file can be written whole or not at
// all (frontend/safe_file.h). Names are zero-terminated and relative to
// the current directory unless they hold a directory.
//
// A new file for binary writing in the directory of `final_name`, under a
// name of its own that no other file has, which goes into `temporary`
// (`size` bytes, at least FILE_NAME_SIZE). Null when none can be made.
const uint16_t FILE_NAME_SIZE = 160;
FILE* file_create_beside(const char* final_name, char* temporary, uint16_t size);
// `from` takes the name `to`, replacing the file of that name; a symbolic
// link of that name is replaced itself, never the file it points to.
bool file_replace(const char* from, const char* to);
bool file_remove(const char* name);
// The system's reason why the last file operation failed (fopen, fwrite,
// fclose or one of the above), as a short text. Valid until the next one.
const char* file_error_text();
