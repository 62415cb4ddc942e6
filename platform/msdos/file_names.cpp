// What stands at a DOS path, and putting one file in the place of another.
// DOS has no links; its devices (CON, NUL, PRN, ...) answer to their name
// in any directory and with any extension, and are not files.
#include <stdio.h>
#include <string.h>

#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

namespace {

const uint8_t ATTRIBUTE_VOLUME = 0x08;
const uint8_t ATTRIBUTE_DIRECTORY = 0x10;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The name's base (after the last '\', '/' or ':', before its '.') is one
// of DOS's reserved device names.
bool device_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    char name[9];
    size_t n = 0;
    for (; base[n] && base[n] != '.' && n < 8; n++) name[n] = upper(base[n]);
    if (base[n] && base[n] != '.') return false;
    name[n] = 0;
    static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3",   "LPT4"};
    for (const char* device : devices) {
        size_t i = 0;
        while (i < n && device[i] == name[i]) i++;
        if (i == n && device[n] == 0) return true;
    }
    return false;
}

// DOS takes a name as DS:DX inside our segment: a copy on the stack is.
bool copy_name(const char* path, char (&name)[128]) {
    const size_t length = strlen(path);
    if (length == 0 || length >= sizeof name) return false;
    memcpy(name, path, length + 1);
    return true;
}

}  // namespace

platform_style platform_conventions() {
    return PLATFORM_DOS;
}

path_kind path_kind_at(const char* path) {
    if (device_name(path)) return PATH_OTHER;
    char name[128];
    if (!copy_name(path, name)) return PATH_NOTHING;
    dos_registers r = {};
    r.eax = 0x4300;  // get file attributes
    r.edx = near_offset(name);
    dos_call(r);
    if (r.carry) return PATH_NOTHING;
    const uint8_t attributes = uint8_t(r.ecx);
    if (attributes & ATTRIBUTE_DIRECTORY) return PATH_DIRECTORY;
    if (attributes & ATTRIBUTE_VOLUME) return PATH_OTHER;
    return PATH_REGULAR_FILE;
}

// DOS renames only to a name that is free: the old file goes first. For the
// moment between the two calls the new file stands under its own name only.
bool file_replace(const char* from, const char* to) {
    char old_name[128], new_name[128];
    if (!copy_name(from, old_name) || !copy_name(to, new_name)) return false;
    if (path_kind_at(to) == PATH_REGULAR_FILE && remove(to) != 0) return false;
    dos_registers r = {};
    r.eax = 0x5600;  // rename DS:DX to ES:DI
    r.edx = near_offset(old_name);
    r.edi = near_offset(new_name);
    dos_call(r);
    if (r.carry) note_file_error(uint16_t(r.eax));
    return !r.carry;
}
