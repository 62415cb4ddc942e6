/*
 * Tests a new name or ID first for its length, then for what drive_name_problem refuses, then for
 * bytes unfit in a new name, and returns the first reason found.
 */
#include "kdisk/new_names.h"

#include <stdint.h>

#include "kdisk/file_names.h"

static const char* plain_byte_problem(const char* text) {
    for (const char* c = text; *c; c++) {
        const uint8_t b = uint8_t(*c);
        if (b == '*' || b == '?') return "a pattern character (* or ?) cannot be in a new name";
        if (b < 0x20 || b == 0xA0) return "a control byte or $A0 cannot be in a name";
    }
    return 0;
}

const char* new_name_problem(const char* name) {
    if (!name[0]) return "the name is empty";
    if (const char* problem = drive_name_problem(name)) return problem;
    return plain_byte_problem(name);
}

const char* disk_id_problem(const char* id) {
    // id[2] is read only when id[1] is not the terminator: "AB" passes, "ABC" is refused.
    if (!id[0] || (id[1] && id[2])) return "a disk's ID is one or two characters";
    if (const char* problem = drive_name_problem(id)) return problem;
    return plain_byte_problem(id);
}
