// What every command that writes to the disk does first and last: the
// drive must answer and its disk must not be write-protected before
// anything goes to it, and the drive's answer to the write is reported.
#pragma once

#include <stdint.h>

#include "kdisk/drive_report.h"

// The drive's write-protect sensor: PB4 of its VIA's port B at $1C00 (0 when
// the tab is covered), read with M-R, which changes nothing on the disk.
const uint16_t SENSOR_PORT = 0x1C00;
const uint8_t SENSOR_WRITABLE = 0x10;

// 0 when the command may write; else the exit status of the refusal it
// printed (2: no drive, or the disk is write-protected).
int ready_to_write(const char* command, uint8_t device);

// The drive's message once it answers again after a long job, within a
// bounded wait (about 3 minutes); false when it never does.
bool await_drive_message(uint8_t device, drive_message* message);

// The drive's message after a writing command: printed as the drive sent it
// (unless quiet and it is no error); its code decides the exit status.
int report_drive_answer(const char* command, uint8_t device, bool quiet);
