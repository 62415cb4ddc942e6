// Where `write` puts a sector: one table of functions, so that another way
// of writing (drive code with its own write and verify jobs) can take the
// place of the drive's standard block commands without touching the rest.
#pragma once

#include <stdint.h>

#include "kdisk/drive_report.h"

struct sector_sink {
    const char* name;
    int16_t last_track;  // the last track it reaches
    // How many sectors on the next one written after another on a track
    // lies, by zone (tracks 1-17, 18-24, 25-30, 31-): the turning disk's
    // best order for this way of writing (1: in order).
    uint8_t stride[4];
    // Sets the drive up; false after a bus failure.
    bool (*begin)(uint8_t device);
    // Writes one sector. True when the drive took it (its message, no
    // error, in `message`); false on the drive's error (its code >= 20 in
    // `message`) or a bus failure (code -1, the driver's status says which).
    bool (*write)(uint8_t device, int16_t track, int16_t sector, const uint8_t* data,
                  drive_message* message);
    // Reads one sector back into `data` (256 bytes); as `write`.
    bool (*read)(uint8_t device, int16_t track, int16_t sector, uint8_t* data,
                 drive_message* message);
    // Leaves the drive idle, its channels closed, whatever happened before.
    void (*end)(uint8_t device);
};

// The drive's own commands: a "#" buffer, B-P, its 256 bytes, "U2" per
// sector (the drive writes and verifies it) and "U1" to read it back.
extern const sector_sink standard_sector_sink;

// kdisk's drive code with its write part (kdisk/fast/): each sector's bytes
// sent to the drive's job buffer with a check, written by the firmware's
// write job (which verifies it), read back through the drive code's read
// jobs a track at a time; tracks 1 to 40. begin identifies the drive and
// uploads the code; where it cannot run (no 1541 DOS 2.6, the upload not
// reading back), it says so in one line and begins the standard sink.
extern const sector_sink fast_sector_sink;
// The sink fast_sector_sink.begin settled on: itself, or the standard one.
const sector_sink* fast_sink_settled();
