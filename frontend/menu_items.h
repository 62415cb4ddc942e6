// The menu's items. Each runs with the device number and reports only
// through the driver's status code.
#pragma once

#include <stdint.h>

void show_directory(uint8_t device);      // (1) directory
void read_first_file(uint8_t device);     // (2) read first file of the disk
void read_whole_disk(uint8_t device);     // (3) read whole disk
void show_drive_message(uint8_t device);  // (4) message
