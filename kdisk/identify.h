// Which drive answers: the ROM's documented bytes, read with M-R, compared
// with those of the 1541's DOS 2.6 (ROM 901229-05).
#pragma once

#include <stdint.h>

struct drive_identity {
    uint8_t checksum_byte;  // $C000
    uint8_t message[18];    // $E5B6: message 73's number and text
    uint8_t vectors[6];     // $FFFA: NMI, RESET, IRQ
    char dos_text[18];      // the message's text, bit 7 cleared
    bool is_1541_dos_2_6;   // every byte as that ROM has it
};

// False after a bus failure (the driver's status says which), or when a
// stop was asked for (platform_stop_requested).
bool identify_drive(uint8_t device, drive_identity* identity);
