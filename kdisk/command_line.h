// kdisk's command line: "kdisk [OPTIONS] PORT COMMAND [ARGUMENTS]".
//
// Options may stand anywhere before a "--"; everything after it is an
// argument. Long options as "--name value" or "--name=value", short ones as
// "-q" or "-d 9" / "-d9". Where the platform is DOS, switches as DOS users
// type them are taken as well, in any case: "/Q", "/RETRIES=3",
// "/RETRIES:3", "/?".
#pragma once

#include <stdint.h>

#include "kdisk/options.h"

const int KDISK_MAX_ARGUMENTS = 8;  // the command's own arguments

enum command_line_outcome {
    COMMAND_LINE_RUN,      // run `command` with its arguments
    COMMAND_LINE_HELP,     // -h, --help (/? on DOS)
    COMMAND_LINE_VERSION,  // --version
    COMMAND_LINE_REFUSED,  // a message was printed
};

struct kdisk_command_line {
    kdisk_options options;
    const char* command;  // null when none was given
    const char* arguments[KDISK_MAX_ARGUMENTS];
    int argument_count;
};

// Reads argv[1] on; refusals print one line on the error output.
command_line_outcome read_kdisk_command_line(int argc, char** argv, kdisk_command_line* out);

// The same, printing nothing: for a start-up that must know before the
// program runs whether it will want the port.
command_line_outcome look_at_kdisk_command_line(int argc, char** argv, kdisk_command_line* out);

// The option lines of the help text, in the platform's own form.
void print_option_help();
