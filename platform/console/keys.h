// Keys as the DOS console input hands them to the program: one byte per
// key, and a cursor or function key as 0 followed by its PC scan code.
// A host terminal sends those keys as ANSI/xterm escape sequences; the
// decoder here turns a byte stream back into DOS key codes. It is a plain
// state machine over bytes: whoever reads the input decides when input has
// ended or when a started sequence has waited long enough.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace host {

// Scan codes that follow the 0 of an extended key.
namespace scan_code {
constexpr std::uint8_t ctrl_2 = 0x03;  // Ctrl-@ / Ctrl-2, the NUL key
constexpr std::uint8_t back_tab = 0x0F;
constexpr std::uint8_t f1 = 0x3B;  // F1-F10 are 0x3B-0x44 in order
constexpr std::uint8_t f10 = 0x44;
constexpr std::uint8_t home = 0x47;
constexpr std::uint8_t up = 0x48;
constexpr std::uint8_t page_up = 0x49;
constexpr std::uint8_t left = 0x4B;
constexpr std::uint8_t right = 0x4D;
constexpr std::uint8_t end = 0x4F;
constexpr std::uint8_t down = 0x50;
constexpr std::uint8_t page_down = 0x51;
constexpr std::uint8_t insert = 0x52;
constexpr std::uint8_t del = 0x53;
constexpr std::uint8_t f11 = 0x85;
constexpr std::uint8_t f12 = 0x86;
}  // namespace scan_code

constexpr std::uint8_t escape_key = 0x1B;

// Recognised sequences (a modifier parameter such as the 5 of ESC [ 1 ; 5 A
// is accepted and ignored: the key counts as unmodified):
//   ESC [ A/B/C/D, ESC O A/B/C/D     Up, Down, Right, Left
//   ESC [ H/F, ESC O H/F             Home, End
//   ESC O P/Q/R/S, ESC [ 1;m P/Q/R/S F1-F4
//   ESC [ n ~    1/7 Home, 2 Ins, 3 Del, 4/8 End, 5 PgUp, 6 PgDn,
//                11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12
//   ESC [ [ A-E                      F1-F5 (Linux console)
//   ESC [ Z                          Shift-Tab
// A byte read as NUL (Ctrl-@) gives 0 and 3, as on the PC, so that a 0 is
// always followed by a scan code.
// ESC followed by something that cannot continue a sequence is the Esc key
// (0x1B); the bytes after it are then keys of their own. A complete but
// unknown sequence (ESC [ 25 ~, a mouse report) gives no key at all: its
// digits must not reach the program as menu choices.
class KeyDecoder {
  public:
    // One byte of input.
    void feed(std::uint8_t byte);

    // No further byte is coming for now (the input ended, or a terminal sent
    // nothing more within the escape time): a sequence that has begun is not
    // one, so its bytes become keys, the first of them the Esc key.
    void flush();

    // True while the bytes fed so far may be the beginning of a sequence.
    bool in_sequence() const { return state_ != State::ground; }

    bool has_key() const { return !keys_.empty(); }
    // The next key code; only when has_key().
    std::uint8_t take_key();

  private:
    enum class State {
        ground,          // between keys
        escape,          // ESC
        control,         // ESC [ and parameter bytes
        shift3,          // ESC O and parameter bytes
        linux_function,  // ESC [ [
    };
    // Longer than any parameter list above; a longer one is no key sequence.
    static constexpr std::size_t max_parameters = 8;

    void feed_control(std::uint8_t byte);
    void finish_sequence(std::uint8_t final_byte);
    // Gives up on the sequence: the Esc key, then its other bytes as keys.
    void abandon_sequence();
    void extended(std::uint8_t code);

    State state_ = State::ground;
    std::array<std::uint8_t, max_parameters> parameters_{};
    std::size_t parameter_count_ = 0;
    std::deque<std::uint8_t> keys_;
};

}  // namespace host
