// Names on both sides: a name the user gives for a file on the disk, which
// goes to the drive, and the PC's name for a file made from the disk's.
#pragma once

#include <stdint.h>

// The longest name a 1541 file has.
const uint16_t DRIVE_NAME_LENGTH = 16;

// Why `name` cannot go to the drive as the name of a file to read, or null
// when it can. The drive reads "0:" + name, and a byte it takes as syntax
// would change what it does: a comma brings a type or a mode (",W" opens
// for writing), a colon a drive number, "=" divides the names of a
// command, a CR ends the command. No quoting exists for them; a name with
// such a byte is reached with the pattern character ? in its place.
const char* drive_name_problem(const char* name);

// The drive's pattern rules: ? matches any one character (not past the end
// of the name), * the rest; otherwise the name must end where the pattern
// does.
bool drive_name_matches(const char* pattern, const char* name);

// A file name for the PC made from a file's name on the disk and its type
// as listed ("PRG", "*SEQ", "USR<"): the name's letters and digits kept, any
// other byte as '_', and the type as extension ("GAME_1.prg"). On DOS the
// name is cut to 8 characters.
void pc_name_for(const char* drive_name, const char* listed_type, char* out, uint16_t size);
