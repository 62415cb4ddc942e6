// The drive's message and the bus's failures as kdisk reports them, and the
// exit status each one means.
#pragma once

#include <stdint.h>

#include "busdriver/bus.h"

// The message on the command channel, "NN,TEXT,TT,SS" as the drive sends it.
struct drive_message {
    char text[64];  // without its CR
    int16_t code;   // NN, or -1 when the text does not start with two digits
};

// False after a bus failure (the driver's status says which); the text is
// then what arrived.
bool read_drive_message(uint8_t device, drive_message* message);

// The exit status a message's code means: 0 for no error (00-19) and for
// the DOS's own version message (73); 3 for a sector the drive could not
// read (20-24, 27, 29); 2 for a drive that cannot work the disk (26 write
// protect on, 74 drive not ready); 1 for the rest, which refuse what was
// asked (syntax, no file, no channel, ...).
int exit_status_for_code(int16_t code);

// What a driver status means, in a few words ("no drive answers").
const char* bus_failure_text(bus_code status);

// Says what the bus did; the status is 4 if anything had been done, else 2.
int report_bus_failure(const char* command, uint8_t device, bus_code status, bool anything_done);

// After a transfer that ended without its end: the drive's message says
// whether the drive refused it or could not read the disk (reported, and its
// code decides the status); otherwise the bus failed, and the status is 4 if
// anything had been done, else 2. `status` is the driver's status at the end.
int conclude_failure(const char* command, uint8_t device, bus_code status, bool anything_done);
