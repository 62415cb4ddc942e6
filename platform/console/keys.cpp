#include "platform/console/keys.h"

#include <cassert>

namespace host {
namespace {

constexpr std::uint8_t csi = '[';  // ESC [ : control sequence
constexpr std::uint8_t ss3 = 'O';  // ESC O : single shift 3, xterm's other cursor form

bool is_final_byte(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}
bool is_parameter_or_intermediate(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

// The scan code for ESC [ n ~, or 0 for a number that names no PC key.
std::uint8_t tilde_key(int number) {
    switch (number) {
        case 1:
        case 7:
            return scan_code::home;
        case 2:
            return scan_code::insert;
        case 3:
            return scan_code::del;
        case 4:
        case 8:
            return scan_code::end;
        case 5:
            return scan_code::page_up;
        case 6:
            return scan_code::page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<std::uint8_t>(scan_code::f1 + (number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<std::uint8_t>(scan_code::f1 + 5 + (number - 17));
        case 23:
            return scan_code::f11;
        case 24:
            return scan_code::f12;
        default:
            return 0;
    }
}

// The scan code for a sequence ending in a letter, or 0.
std::uint8_t letter_key(std::uint8_t introducer, std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return scan_code::up;
        case 'B':
            return scan_code::down;
        case 'C':
            return scan_code::right;
        case 'D':
            return scan_code::left;
        case 'H':
            return scan_code::home;
        case 'F':
            return scan_code::end;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return static_cast<std::uint8_t>(scan_code::f1 + (final_byte - 'P'));
        case 'Z':
            return introducer == csi ? scan_code::back_tab : 0;
        default:
            return 0;
    }
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
        case State::ground:
            if (byte == escape_key) {
                state_ = State::escape;
            } else if (byte == 0) {
                extended(scan_code::ctrl_2);
            } else {
                keys_.push_back(byte);
            }
            return;
        case State::escape:
            if (byte == csi || byte == ss3) {
                state_ = byte == csi ? State::control : State::shift3;
                parameter_count_ = 0;
                return;
            }
            break;
        case State::control:
            if (byte == csi && parameter_count_ == 0) {
                state_ = State::linux_function;
                return;
            }
            [[fallthrough]];
        case State::shift3:
            if (is_final_byte(byte)) {
                finish_sequence(byte);
                return;
            }
            if (is_parameter_or_intermediate(byte) && parameter_count_ < max_parameters) {
                parameters_[parameter_count_++] = byte;
                return;
            }
            break;
        case State::linux_function:
            if (byte >= 'A' && byte <= 'E') {
                state_ = State::ground;
                extended(static_cast<std::uint8_t>(scan_code::f1 + (byte - 'A')));
                return;
            }
            break;
    }
    // The byte cannot continue the sequence: it was none, and the byte
    // itself starts afresh (it may be the ESC of the next sequence).
    abandon_sequence();
    feed(byte);
}

void KeyDecoder::flush() {
    if (state_ != State::ground) abandon_sequence();
}

std::uint8_t KeyDecoder::take_key() {
    assert(has_key());
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::finish_sequence(std::uint8_t final_byte) {
    const std::uint8_t introducer = state_ == State::control ? csi : ss3;
    state_ = State::ground;

    // Parameters: a number, then optionally ";" and a modifier, which is
    // ignored. Anything else (private markers, intermediates) makes it a
    // sequence that no PC key sends.
    int number = 0;
    bool in_first_number = true;
    for (std::size_t i = 0; i < parameter_count_; ++i) {
        const std::uint8_t byte = parameters_[i];
        if (byte == ';') {
            in_first_number = false;
        } else if (byte < '0' || byte > '9') {
            return;
        } else if (in_first_number) {
            number = number * 10 + (byte - '0');
        }
    }

    std::uint8_t code = 0;
    if (final_byte == '~') {
        if (introducer == csi) code = tilde_key(number);
    } else {
        code = letter_key(introducer, final_byte);
    }
    if (code != 0) extended(code);
}

void KeyDecoder::abandon_sequence() {
    const State abandoned = state_;
    state_ = State::ground;
    keys_.push_back(escape_key);
    // What followed the ESC, as plain keys (none of it is an ESC or a NUL).
    if (abandoned == State::control || abandoned == State::linux_function) keys_.push_back(csi);
    if (abandoned == State::linux_function) keys_.push_back(csi);
    if (abandoned == State::shift3) keys_.push_back(ss3);
    if (abandoned == State::control || abandoned == State::shift3) {
        keys_.insert(keys_.end(), parameters_.begin(), parameters_.begin() + parameter_count_);
    }
}

void KeyDecoder::extended(std::uint8_t code) {
    keys_.push_back(0);
    keys_.push_back(code);
}

}  // namespace host
