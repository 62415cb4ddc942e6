/*
 * Compares, parses and builds zero-terminated strings in memory the caller provides. The building
 * calls share a text_buffer that text_start must set up first; each addition goes through
 * text_add_char, which alone checks the room.
 */
#include "kdisk/text.h"

static char folded(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool text_equal(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    // True only if both ended together: "AB" against "ABC" stops at 0 against 'C'.
    return *a == *b;
}

bool text_equal_folded(const char* a, const char* b) {
    while (*a && folded(*a) == folded(*b)) a++, b++;
    return folded(*a) == folded(*b);
}

bool text_equal_part(const char* a, uint16_t length, const char* b, bool fold_case) {
    for (uint16_t i = 0; i < length; i++) {
        // A shorter `b` is a mismatch, and the loop must not read past its end.
        if (b[i] == 0) return false;
        if (fold_case ? folded(a[i]) != folded(b[i]) : a[i] != b[i]) return false;
    }
    return b[length] == 0;
}

bool read_whole_number(const char* text, int32_t low, int32_t high, int32_t* value) {
    if (*text == 0) return false;
    int32_t v = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return false;
        v = v * 10 + (*text - '0');
        if (v > high) return false;  // also keeps v far from overflowing
    }
    // Tested only after the last digit: with `low` 10, "12" passes through 1 on the way.
    if (v < low) return false;
    *value = v;
    return true;
}

void text_start(text_buffer* buffer, char* text, uint16_t size) {
    buffer->text = text;
    buffer->size = size;
    buffer->length = 0;
    buffer->cut = false;
    if (size) text[0] = 0;
}

void text_add_char(text_buffer* buffer, char c) {
    // One byte stays reserved for the zero: size 4 takes three characters, and a fourth only sets
    // `cut`.
    if (uint16_t(buffer->length + 1) >= buffer->size) {
        buffer->cut = true;
        return;
    }
    buffer->text[buffer->length++] = c;
    buffer->text[buffer->length] = 0;
}

void text_add(text_buffer* buffer, const char* more) {
    while (*more) text_add_char(buffer, *more++);
}

void text_add_part(text_buffer* buffer, const char* more, uint16_t length) {
    for (uint16_t i = 0; i < length; i++) text_add_char(buffer, more[i]);
}
