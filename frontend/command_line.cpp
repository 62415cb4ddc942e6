#include "frontend/command_line.h"

static bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int16_t decimal_value(const char* text) {
    while (is_space(*text)) text++;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = uint16_t(value * 10u + uint16_t(*text - '0'));
    if (negative) value = uint16_t(0u - value);
    // Two's complement of the low 16 bits, without relying on a narrowing cast.
    return value & 0x8000u ? int16_t(-int16_t(uint16_t(~value) & 0x7FFFu) - 1) : int16_t(value);
}

command_line_result read_command_line(int argc, char** argv, command_line* out) {
    if (argc <= 1) return COMMAND_LINE_USAGE;
    // Only the first character counts ("12" is port 1). Any port but LPT1 to
    // LPT4 is refused: other numbers would be taken as raw I/O addresses.
    const char first = argv[1][0];
    if (first < '1' || first > '4') return COMMAND_LINE_BAD_PORT;
    out->port = int16_t(first - '0');
    out->device = 8;
    out->cable = 1;
    if (argc >= 3) {
        out->device = decimal_value(argv[2]);
        if (out->device < 8 || out->device > 11) return COMMAND_LINE_BAD_DEVICE;
    }
    if (argc >= 4) {
        out->cable = decimal_value(argv[3]);
        if (out->cable != 0 && out->cable != 1) return COMMAND_LINE_BAD_CABLE;
    }
    return COMMAND_LINE_OK;
}
