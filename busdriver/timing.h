// Timer channel 2 helpers shared by the waits of the driver.
#pragma once

#include <stdint.h>

// Program channel 2 as a one-shot with `control` and `count`, and start it
// with a rising edge of its gate.
void start_channel2(uint8_t control, uint8_t count);
