// The directory's records, printed for a person or, tab-separated, for a
// program.
#pragma once

// The records in frontend/directory.h as they stand. A listing that broke
// off (`whole` false) is shown without its last record, which may be a line
// cut short, and without a blocks-free line.
void print_listing(bool whole);
// "disk NAME ID DOS", "file BLOCKS NAME TYPE" per file, "free BLOCKS", one
// line each, fields separated by a tab; a byte below 0x20, 0x7F or a
// backslash in a name shows as \xNN, so every record stays one line.
void print_listing_for_programs(bool whole);
