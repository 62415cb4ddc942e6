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

// The parallel port's control register at rest: ATN, CLK and DATA released,
// INIT high (the drive not held in reset), bits 6 and 7 set. The driver
// leaves the port so, and so does a host program that a signal ends.
const uint8_t CONTROL_REST = 0xC4;

// What the platform has to say before the program sets up the bus, asked
// once, after the command line was read and before bus_init. A refusal
// (not null) is printed and the program ends with exit status 1, the bus
// untouched; a note (not null) is printed right after the screen is first
// cleared, so that it stays in sight above the menu. Both end in a line feed.
struct platform_notes {
    const char* refusal;
    const char* note;
};
platform_notes platform_start_notes();

// Text console, 80 x 25. Columns and rows are 1-based.
void console_clear();
void console_move_cursor(int column, int row);
int console_cursor_row();
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One key without echo and without break checking. A cursor or function key
// arrives as 0 followed by its PC scan code.
uint8_t console_read_key();

// Asked to stop: Ctrl-C or SIGTERM (Linux), Ctrl-C or Ctrl-Break (DOS), the
// moment the simulated PC was told to deliver one. A program that reads it
// ends what it is doing cleanly; it stays set.
bool platform_stop_requested();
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
// Puts the file `from` in the place of `to`, replacing a file there (a
// symbolic link of that name is replaced itself, never the file it points
// to); false if it could not (then `from` is still there).
bool file_replace(const char* from, const char* to);

// Files beside a final name, so that a file can be written whole or not at
// all (frontend/whole_file.h). Names are zero-terminated and relative to
// the current directory unless they hold a directory.
//
// A new file for binary writing in the directory of `final_name`, under a
// name of its own that no other file has, which goes into `temporary`
// (`size` bytes, at least FILE_NAME_SIZE). Null when none can be made.
const uint16_t FILE_NAME_SIZE = 160;
FILE* file_create_beside(const char* final_name, char* temporary, uint16_t size);
bool file_remove(const char* name);
// The system's reason why the last file operation failed (fopen, fwrite,
// fclose or one of the above), as a short text. Valid until the next one.
const char* file_error_text();
