// The drive's message read straight from channel 15 while other channels
// are open: no OPEN or CLOSE of the channel, since closing channel 15 makes
// the drive close every file it has open (a file being written among them).
#pragma once

#include <stdint.h>

#include "kdisk/drive_report.h"

// False after a bus failure or a message cut short (the driver's status
// says which).
bool read_message_on_channel(uint8_t device, drive_message* message);

// The driver's slot of a logical file given up without a CLOSE to the
// drive, for a file the drive is not to close.
void forget_logical_file(uint8_t file_number);

// A DOS command as data to the command channel (logical file 15), not as an
// OPEN's name: the drive runs it at the UNLISTEN, and no CLOSE follows
// before its answer is read (a CLOSE would come while a restart has the
// drive deaf, and turns a message such as 73 or 01, FILES SCRATCHED into
// OK). close_command_file() ends it, keeping the driver's status.
void send_command_as_data(uint8_t device, const char* text);
void close_command_file();
