// The front end's own status codes, carried in the driver's status beside
// its codes, and the table of every code the menu loop can show as
// "error = N" with what it means (the README lists the same).
#pragma once

#include "busdriver/bus.h"

// A file load stopped at MAX_FILE_BLOCKS (frontend/file_load.h).
const bus_code STATUS_FILE_TOO_LONG = 13;
// A whole-disk read stopped at a sector the drive could not read (its
// message, printed, says why).
const bus_code STATUS_SECTOR_UNREADABLE = 14;

struct status_meaning {
    bus_code code;
    const char* meaning;
};

// Every failure, in the order of its code. BUS_OK and BUS_EOI are none.
inline constexpr status_meaning STATUS_TABLE[] = {
    {BUS_OPEN_REFUSED,
     "an open that no device took: no drive at that device number, or a line "
     "held low"},
    {BUS_DATA_NOISE, "DATA changed while a bit was valid, a glitch on the line"},
    {BUS_ENDED_EARLY,
     "a listing or status message that ended before its end, as a drive too "
     "slow for the bus sends it"},
    {BUS_BAD_SECONDARY, "a secondary address out of range"},
    {BUS_NO_DEVICE, "no device answered"},
    {BUS_BAD_FILE_NUMBER, "a logical file number out of range (0, or above 15)"},
    {BUS_FILE_OPEN, "a logical file that is already open"},
    {BUS_TOO_MANY_FILES, "too many logical files open (ten at most)"},
    {BUS_WRITE_TIMEOUT, "write time-out"},
    {BUS_READ_TIMEOUT, "read time-out"},
    {BUS_FILE_NOT_OPEN, "a logical file that is not open"},
    {STATUS_FILE_TOO_LONG, "a file longer than the disk, stopped"},
    {STATUS_SECTOR_UNREADABLE, "a sector the drive cannot read"},
};
