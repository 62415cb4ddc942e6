#include "platform/console/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console/cp437.h"
#include "platform/signals/ending_signals.h"

namespace host {
namespace {

// ---------------------------------------------------------------------------
// Raw mode, and giving the terminal back on every way out.
//
// The signal handlers can only reach global state, so the terminal in raw
// mode is kept here: one at a time (the program has one console; a second
// Terminal over a terminal, in a test, restores its own settings only when
// it is destroyed).

struct RawModeRecord {
    int fd = -1;
    termios own{};  // the terminal's settings before the program came
    termios raw{};
};
RawModeRecord raw_record;
volatile sig_atomic_t raw_record_active = 0;

// A signal that ends the program gives the terminal back through the
// host's list of ending actions (ending_signals.h). Ctrl-Z (SIGTSTP) is
// handled here: the program goes on afterwards.
struct sigaction previous_stop_action;
bool stop_handler_installed = false;

// Async-signal-safe, as both the ending list and the stop handler need.
void give_terminal_back() {
    if (raw_record_active) tcsetattr(raw_record.fd, TCSANOW, &raw_record.own);
}

void install_stop_handler();

void on_stop_signal(int) {
    const int saved_errno = errno;
    give_terminal_back();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
    // Continued: raw mode again, and catch the next Ctrl-Z.
    install_stop_handler();
    if (raw_record_active) tcsetattr(raw_record.fd, TCSANOW, &raw_record.raw);
    errno = saved_errno;
}

void install_stop_handler() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
}

// A signal the program was started with ignoring (nohup) stays ignored.
bool is_ignored(int signal_number, struct sigaction& current) {
    sigaction(signal_number, nullptr, &current);
    return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
}

void install_signal_handlers() {
    add_ending_action(EndingStep::restore_terminal, give_terminal_back);
    if (!is_ignored(SIGTSTP, previous_stop_action)) {
        install_stop_handler();
        stop_handler_installed = true;
    }
}

void remove_signal_handlers() {
    remove_ending_action(give_terminal_back);
    if (stop_handler_installed) sigaction(SIGTSTP, &previous_stop_action, nullptr);
    stop_handler_installed = false;
}

// One byte per key as it is typed; Ctrl-C and Ctrl-\ still raise signals.
// Enter gives CR and Ctrl-S/Ctrl-Q are keys, as the PC's keyboard has them.
termios raw_settings(const termios& own) {
    termios raw = own;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Takes the terminal into raw mode; false when it cannot (then the input is
// read as it comes). Returns the terminal's own settings in `own`.
bool enter_raw_mode(int fd, termios& own) {
    if (tcgetattr(fd, &own) != 0) return false;
    const termios raw = raw_settings(own);
    if (raw_record_active) return tcsetattr(fd, TCSANOW, &raw) == 0;  // not for the handlers

    static bool exit_hook_registered = false;
    if (!exit_hook_registered) {
        std::atexit(give_terminal_back);  // also on an exit that skips our destructor
        exit_hook_registered = true;
    }
    raw_record.fd = fd;
    raw_record.own = own;
    raw_record.raw = raw;
    install_signal_handlers();
    raw_record_active = 1;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) return true;
    raw_record_active = 0;
    remove_signal_handlers();
    return false;
}

void leave_raw_mode(int fd, const termios& own) {
    if (raw_record_active && raw_record.fd == fd) {
        raw_record_active = 0;
        remove_signal_handlers();
    }
    tcsetattr(fd, TCSANOW, &own);
}

// ---------------------------------------------------------------------------
// Output helpers.

// 0, or the errno of the write that failed.
int write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, -1);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 ? errno : EIO;  // a full disk, a closed pipe or descriptor
        }
    }
    return 0;
}

void append_cursor_step(std::string& out, int count, char direction) {
    char sequence[16];
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d%c", count, direction);
    out.append(sequence, static_cast<std::size_t>(length));
}

constexpr std::size_t pipe_buffer_limit = 4096;

}  // namespace

Terminal::Terminal(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      input_is_terminal_(isatty(input_fd) == 1),
      output_is_terminal_(isatty(output_fd) == 1) {
    // Raw for the whole run, not only while a key is read: keys typed while
    // the program works must not echo into the screen it is drawing.
    if (input_is_terminal_) raw_mode_ = enter_raw_mode(input_fd_, own_settings_);
    if (output_is_terminal_) screen_.watch_scrolling(nullptr);
}

Terminal::~Terminal() {
    flush();
    if (raw_mode_) leave_raw_mode(input_fd_, own_settings_);
}

void Terminal::keep_output_as_printed() {
    if (output_is_terminal_) return;
    as_printed_ = true;
    screen_.watch_scrolling(nullptr);  // the screen only keeps the cursor now
}

void Terminal::clear() {
    if (!output_is_terminal_ && !as_printed_) transcript_.give_out_before_clear();
    screen_.clear();
    if (output_is_terminal_) output_ += "\x1b[2J\x1b[H";
    after_output();
}

void Terminal::move_cursor(int column, int row) {
    const int from_column = screen_.cursor_column();
    const int from_row = screen_.cursor_row();
    screen_.move_cursor(column, row);
    if (output_is_terminal_) {
        // Relative steps, not an absolute position: in a terminal taller
        // than 25 rows the PC screen's rows need not be the terminal's top
        // 25 once output has scrolled, but the distance between two places
        // on the screen is the same in both.
        const int rows_down = screen_.cursor_row() - from_row;
        const int columns_right = screen_.cursor_column() - from_column;
        if (rows_down < 0) append_cursor_step(output_, -rows_down, 'A');
        if (rows_down > 0) append_cursor_step(output_, rows_down, 'B');
        if (columns_right > 0) append_cursor_step(output_, columns_right, 'C');
        if (columns_right < 0) append_cursor_step(output_, -columns_right, 'D');
    }
    after_output();
}

void Terminal::print(std::string_view text) {
    if (output_is_terminal_) {
        for (const char c : text) print_to_terminal(static_cast<std::uint8_t>(c));
    } else {
        for (const char c : text) screen_.put(static_cast<std::uint8_t>(c));
        if (as_printed_) output_.append(text);
    }
    after_output();
}

void Terminal::print_to_terminal(std::uint8_t byte) {
    switch (byte) {
        case '\n':
            screen_.put(byte);
            output_ += "\r\n";
            return;
        case '\r':
        case '\b':
        case '\a':
            screen_.put(byte);
            output_ += static_cast<char>(byte);
            return;
        case '\t':
            // Blanks, as the screen model stores them: a terminal's tab
            // would only move over what is there.
            do {
                put_glyph(' ');
            } while ((screen_.cursor_column() - 1) % 8 != 0);
            return;
        default:
            put_glyph(byte);
    }
}

void Terminal::put_glyph(std::uint8_t byte) {
    output_ += cp437_glyph(byte);
    // After column 80 the PC goes on in the next row at once; a terminal
    // would wait for the next character, or is wider.
    if (screen_.put(byte)) output_ += "\r\n";
}

void Terminal::after_output() {
    if (output_is_terminal_) {
        flush();
    } else if (output_.size() >= pipe_buffer_limit) {
        // Only what scrolled away: the screen may still be overwritten.
        write_all(output_fd_, output_);
        output_.clear();
    }
}

void Terminal::flush() {
    if (!output_is_terminal_ && !as_printed_) transcript_.give_out_to_cursor();
    if (output_.empty()) return;
    // Once output has failed, the rest is dropped: it cannot be shown.
    if (!output_error_) output_error_ = write_all(output_fd_, output_);
    output_.clear();
}

std::uint8_t Terminal::read_key() {
    flush();
    for (;;) {
        if (keys_.has_key()) return keys_.take_key();
        if (input_ended_) return end_of_input_key;
        // Only a terminal's keys arrive in time; a pipe or a file just has
        // the next byte or none.
        const int wait_ms = keys_.in_sequence() && input_is_terminal_ ? escape_wait_ms : -1;
        std::uint8_t byte = 0;
        switch (next_byte(byte, wait_ms)) {
            case Read::byte:
                keys_.feed(byte);
                break;
            case Read::timed_out:
                keys_.flush();
                break;
            case Read::ended:
                keys_.flush();
                input_ended_ = true;
                break;
        }
    }
}

Terminal::Read Terminal::next_byte(std::uint8_t& byte, int wait_ms) {
    while (input_begin_ == input_end_) {
        if (wait_ms >= 0) {
            pollfd readable{input_fd_, POLLIN, 0};
            const int ready = poll(&readable, 1, wait_ms);
            if (ready == 0) return Read::timed_out;
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return Read::ended;
        }
        const ssize_t n = read(input_fd_, input_, sizeof input_);
        if (n > 0) {
            input_begin_ = 0;
            input_end_ = static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // An input opened non-blocking: wait for it here when no time
            // limit is waiting for it above.
            pollfd readable{input_fd_, POLLIN, 0};
            if (wait_ms < 0) poll(&readable, 1, -1);
        } else {
            return Read::ended;  // end of file, or an input that cannot be read
        }
    }
    byte = input_[input_begin_++];
    return Read::byte;
}

}  // namespace host
