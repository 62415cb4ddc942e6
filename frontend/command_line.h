// Reading the command line "KESTREL port [device [cable]]".
#pragma once

#include <stdint.h>

// Decimal value as the C library's atoi reads it: leading white space, one
// sign, digits up to the first other character (none give 0), low 16 bits.
int16_t decimal_value(const char* text);

enum command_line_result {
    COMMAND_LINE_OK,
    COMMAND_LINE_USAGE,  // no arguments
    COMMAND_LINE_BAD_PORT,
    COMMAND_LINE_BAD_DEVICE,
    COMMAND_LINE_BAD_CABLE,
};

struct command_line {
    int16_t port;    // LPT number 1 to 4
    int16_t device;  // 8 to 11
    int16_t cable;   // 0 = Tamlink, 1 = X1541
};

command_line_result read_command_line(int argc, char** argv, command_line* out);
