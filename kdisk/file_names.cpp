/*
 * Vets and converts names where they pass between the user, the drive and the PC. Nothing here
 * talks to the drive or keeps state between calls. The get command refuses a bad pattern through
 * the first function before it starts any transfer, then uses the matcher to find the pattern's
 * entry in the listing, and builds the output name from that entry.
 */
#include "kdisk/file_names.h"

#include "kdisk/text.h"
#include "platform/platform.h"

const char* drive_name_problem(const char* name) {
    if (name[0] == 0) return "an empty name names no file";
    uint16_t length = 0;
    for (const char* c = name; *c; c++, length++) {
        switch (*c) {
            case ',':
                return "a comma would give the drive a file type or mode (\",W\" writes)";
            case ':':
                return "a colon would give the drive a drive number";
            case '=':
                return "\"=\" divides the names of a drive's command";
            case '\r':
                return "a CR ends a drive's command";
        }
    }
    // Tested after the loop, so a long name with a comma in it is refused for the comma. 16
    // characters pass, 17 do not.
    if (length > DRIVE_NAME_LENGTH) return "a name on the disk has at most 16 characters";
    return 0;
}

bool drive_name_matches(const char* pattern, const char* name) {
    uint16_t i = 0;
    for (; pattern[i]; i++) {
        // Whatever follows the * is ignored: "A*B" matches "AX".
        if (pattern[i] == '*') return true;
        if (name[i] == 0) return false;
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return name[i] == 0;
}

namespace {

bool letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

void pc_name_for(const char* drive_name, const char* listed_type, char* out, uint16_t size) {
    const bool dos = platform_conventions() == PLATFORM_DOS;
    text_buffer b;
    text_start(&b, out, size);
    uint16_t n = 0;
    // On DOS "GAME.ONE12" of type PRG becomes "GAME_ONE.prg", since a dot may stand only before
    // the extension; elsewhere it becomes "GAME.ONE12.prg".
    for (const char* c = drive_name; *c && (!dos || n < 8); c++, n++) {
        // A name starting with '.' or '-' would hide the file, or read as an option.
        const bool kept = letter_or_digit(*c) || (n > 0 && (*c == '-' || *c == '.'));
        text_add_char(&b, kept && !(dos && *c == '.') ? *c : '_');
    }
    if (n == 0) text_add_char(&b, '_');
    // The type's letters, without the listing's marks for an unclosed (*) or
    // locked (<) file.
    char extension[4];
    uint16_t e = 0;
    for (const char* t = listed_type; *t && e < 3; t++)
        if (letter_or_digit(*t)) extension[e++] = lower(*t);
    extension[e] = 0;
    // An empty type, which the get command passes when no listing entry matched, adds no dot
    // either.
    if (e) {
        text_add_char(&b, '.');
        text_add(&b, extension);
    }
}
