// The program's console on a host: text output with the PC screen model
// behind it, and keys from the input, over two file descriptors.
//
// Output to a terminal is made to look like the PC's screen: ANSI sequences
// clear it and move the cursor, bytes outside printable ASCII show as their
// code page 437 glyphs, and a line feed also returns to column 1. Output to
// anything else (a pipe, a file) is the screen's text as the user saw it,
// with no escape sequences (transcript.h): what was printed, as it stands
// after every overwrite, so tests and scripts can read it.
//
// Input from a terminal is read in raw mode (no echo, no line buffering,
// signals from Ctrl-C still raised) for as long as the Terminal exists; the
// terminal's own settings come back when it is destroyed, when the program
// exits, and when SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE (output into a
// pipe that has closed) ends the program (then
// the signal is raised again with its default action). Ctrl-Z gives the
// shell its settings back while the program is stopped.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/transcript.h"

namespace host {

class Terminal {
  public:
    // Whether each descriptor is a terminal is found out here. The
    // descriptors stay open and remain the caller's.
    Terminal(int input_fd, int output_fd);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void clear();
    // 1-based; clamped to the screen.
    void move_cursor(int column, int row);
    // Bytes as formatted by the program, any value, NUL included.
    void print(std::string_view text);

    // One key, without echo; see keys.h for extended keys. Output is
    // flushed first, so a prompt shows. At the end of the input, and on
    // every call after it, the quit key '5'.
    std::uint8_t read_key();

    // Output to a terminal is written at the end of every call above;
    // other output is given out and written up to the cursor before a key
    // is read and here, and rows that scrolled away when they grow large.
    void flush();

    // 0 while all output has been written; else the errno of the write that
    // failed, after which nothing more is written.
    int output_error() const { return output_error_; }

    // Output that is no terminal goes out byte for byte as printed (tabs and
    // long lines as they are) instead of as the screen's text: for a program
    // whose output is data for scripts. Call it before the first output.
    void keep_output_as_printed();

    const Screen& screen() const { return screen_; }
    bool output_is_terminal() const { return output_is_terminal_; }
    bool input_is_terminal() const { return input_is_terminal_; }

    // The quit key, handed out when the input has ended.
    static constexpr std::uint8_t end_of_input_key = '5';
    // How long a terminal may take between the bytes of one key's sequence;
    // an ESC with nothing after it for this long is the Esc key.
    static constexpr int escape_wait_ms = 100;

  private:
    enum class Read { byte, timed_out, ended };

    void print_to_terminal(std::uint8_t byte);
    void put_glyph(std::uint8_t byte);
    void after_output();
    // The next input byte; waits at most wait_ms milliseconds (-1: forever).
    Read next_byte(std::uint8_t& byte, int wait_ms);

    int input_fd_;
    int output_fd_;
    bool input_is_terminal_;
    bool output_is_terminal_;
    bool raw_mode_ = false;
    bool as_printed_ = false;  // keep_output_as_printed(), for output that is no terminal
    termios own_settings_{};   // given back when the Terminal goes
    bool input_ended_ = false;
    int output_error_ = 0;

    Screen screen_;
    KeyDecoder keys_;
    std::string output_;
    Transcript transcript_{screen_, output_};  // used only when the output is no terminal
    // Bytes read from the input and not yet decoded.
    std::uint8_t input_[64];
    std::size_t input_begin_ = 0;
    std::size_t input_end_ = 0;
};

// The program's console behind platform.h (host_console.cpp): standard
// input and output, made on first use and destroyed at exit.
Terminal& program_console();

// Tests: makes the program's console anew over the given descriptors, or
// ends it (the next use makes it over standard input and output again).
void replace_program_console(int input_fd, int output_fd);
void close_program_console();

}  // namespace host
