// The console half of platform.h for the host programs: one Terminal over
// standard input and output, made when the program first uses the console
// and destroyed at exit (which flushes the output and gives the terminal
// its settings back).
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/console/terminal.h"
#include "platform/platform.h"

namespace host {
namespace {

std::unique_ptr<Terminal>& console_slot() {
    static std::unique_ptr<Terminal> console;
    return console;
}

}  // namespace

Terminal& program_console() {
    std::unique_ptr<Terminal>& console = console_slot();
    if (!console) console = std::make_unique<Terminal>(STDIN_FILENO, STDOUT_FILENO);
    return *console;
}

void replace_program_console(int input_fd, int output_fd) {
    std::unique_ptr<Terminal>& console = console_slot();
    console.reset();  // the old one flushes and restores before the new one starts
    console = std::make_unique<Terminal>(input_fd, output_fd);
}

void close_program_console() {
    console_slot().reset();
}

}  // namespace host

void console_clear() {
    host::program_console().clear();
}

void console_move_cursor(int column, int row) {
    host::program_console().move_cursor(column, row);
}

int console_cursor_row() {
    return host::program_console().screen().cursor_row();
}

void console_printf(const char* format, ...) {
    // Most output is a short line: format on the stack, and only a longer
    // text takes a second pass into a buffer of its exact size.
    char line[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;  // a conversion that cannot be formatted prints nothing
    }
    const auto size = static_cast<std::size_t>(length);
    if (size < sizeof line) {
        va_end(again);
        host::program_console().print({line, size});
        return;
    }
    std::string text(size, '\0');
    std::vsnprintf(text.data(), size + 1, format, again);
    va_end(again);
    host::program_console().print(text);
}

uint8_t console_read_key() {
    return host::program_console().read_key();
}

void console_error_printf(const char* format, ...) {
    // What the program printed before the message shows before it.
    host::program_console().flush();
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

bool console_output_is_terminal() {
    return host::program_console().output_is_terminal();
}
