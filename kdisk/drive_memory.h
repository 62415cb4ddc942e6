// Reading the drive's memory, ROM included, with its M-R command.
#pragma once

#include <stdint.h>

// Up to `count` bytes (1 to 32) from `address` into `bytes`; false after a
// bus failure (the driver's status says which) or a short answer.
bool read_drive_memory(uint8_t device, uint16_t address, uint8_t count, uint8_t* bytes);
