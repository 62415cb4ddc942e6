// The menu's items. Each runs with the device number and reports only
// through the driver's status code.
#pragma once

#include <stdint.h>

void show_drive_message(uint8_t device);  // (4) message
