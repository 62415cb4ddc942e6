// Small text helpers over zero-terminated strings, for the freestanding
// build (no std::string, no C library beyond strlen and memcpy).
#pragma once

#include <stdint.h>

bool text_equal(const char* a, const char* b);
// Letters compared without their case (ASCII), as DOS takes switches.
bool text_equal_folded(const char* a, const char* b);
// The first `length` bytes of `a` equal `b`, which has exactly `length` bytes.
bool text_equal_part(const char* a, uint16_t length, const char* b, bool fold_case);

// A whole decimal number of digits only (no sign, no blanks), within
// [low, high]; false for anything else, `value` then untouched.
bool read_whole_number(const char* text, int32_t low, int32_t high, int32_t* value);

// A text built within a buffer of `size` bytes, always zero-terminated: what
// does not fit is left out, and `cut` says so.
struct text_buffer {
    char* text;
    uint16_t size;
    uint16_t length;
    bool cut;  // something did not fit
};
void text_start(text_buffer* buffer, char* text, uint16_t size);
void text_add(text_buffer* buffer, const char* more);
void text_add_char(text_buffer* buffer, char c);
void text_add_part(text_buffer* buffer, const char* more, uint16_t length);
