// kdisk's commands as one table: adding a command is one entry in
// commands.cpp and its function; the help lines are made from the table.
#pragma once

#include "kdisk/options.h"

struct kdisk_command {
    const char* name;
    const char* arguments;  // as the help shows them, "NAME [FILE]"
    int least, most;        // how many arguments it takes
    const char* help;
    // Runs once the port is set up; returns the exit status.
    int (*run)(const kdisk_options& options, const char* const* arguments, int count);
    // Null, or a check of the arguments before the port is touched: 0, or
    // the exit status of a refusal it printed.
    int (*check)(const kdisk_options& options, const char* const* arguments, int count);
};

// Null for a name that is no command.
const kdisk_command* find_command(const char* name);
void print_command_help();

// The commands, one file each.
int run_dir(const kdisk_options& options, const char* const* arguments, int count);
int run_status(const kdisk_options& options, const char* const* arguments, int count);
int run_command(const kdisk_options& options, const char* const* arguments, int count);
int run_identify(const kdisk_options& options, const char* const* arguments, int count);
int run_get(const kdisk_options& options, const char* const* arguments, int count);
int check_command(const kdisk_options& options, const char* const* arguments, int count);
int check_get(const kdisk_options& options, const char* const* arguments, int count);

// The commands that write to the disk.
int run_write(const kdisk_options& options, const char* const* arguments, int count);
int run_put(const kdisk_options& options, const char* const* arguments, int count);
int run_format(const kdisk_options& options, const char* const* arguments, int count);
int run_scratch(const kdisk_options& options, const char* const* arguments, int count);
int run_rename(const kdisk_options& options, const char* const* arguments, int count);
int run_validate(const kdisk_options& options, const char* const* arguments, int count);
int check_write(const kdisk_options& options, const char* const* arguments, int count);
int check_put(const kdisk_options& options, const char* const* arguments, int count);
int check_format(const kdisk_options& options, const char* const* arguments, int count);
int check_scratch(const kdisk_options& options, const char* const* arguments, int count);
int check_rename(const kdisk_options& options, const char* const* arguments, int count);
