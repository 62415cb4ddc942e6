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
