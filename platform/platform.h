// What the bus driver and the front end call instead of touching hardware.
// One implementation is linked per build: the simulated PC (kestrel-sim),
// the real parallel port under Linux (kestrel), or the PC itself (DOS).
#pragma once

#include <stdint.h>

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

// A message about a failure, on standard error where the platform keeps one
// apart from the output (so that a script's output file holds no message).
void console_error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether the output goes to a screen a person reads, not to a file or pipe.
bool console_output_is_terminal();

// How the users of this platform write a command line and name files:
// POSIX (options with "-", any file name) or DOS (switches with "/" as
// well, names of 8 characters and an extension of 3).
enum platform_style { PLATFORM_POSIX, PLATFORM_DOS };
platform_style platform_conventions();

// What stands at a path, without following a symbolic link (a link is
// PATH_OTHER, as are devices and pipes).
enum path_kind { PATH_NOTHING, PATH_REGULAR_FILE, PATH_DIRECTORY, PATH_OTHER };
path_kind path_kind_at(const char* path);
// Puts the file `from` in the place of `to`, replacing a file there; false
// if it could not (then `from` is still there).
bool file_replace(const char* from, const char* to);
