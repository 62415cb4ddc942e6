// Binary files through DOS handles: create (or empty), write, close, delete,
// and the files of platform.h beside a final name: a new file of its own
// name made with "create new", put in place by delete and rename. DOS takes
// buffers as DS:DX with a 16-bit offset, so data on the heap past 64 KB
// goes out through a buffer inside the segment.
#include <stdio.h>
#include <string.h>

#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

struct dos_file {
    uint16_t handle;
    bool open;
};

namespace {

dos_file files[4];
char transfer[2048];

// DOS's error codes that a file operation here can meet, and ours for a
// write that DOS took only in part (it says nothing more: the disk is full).
const uint16_t DOS_FILE_NOT_FOUND = 2;
const uint16_t DOS_FILE_EXISTS = 0x50;
const uint16_t DISK_FULL = 0xFFFF;
uint16_t last_error = 0;

bool fail(uint16_t error) {
    last_error = error;
    return false;
}

bool in_segment(const void* p, size_t length) {
    const uint32_t at = reinterpret_cast<uint32_t>(p);
    return at < 0x10000u && length <= 0x10000u - at;
}

// A name copied into the segment, where DOS can read it; false if too long.
bool copy_name(const char* path, char (&name)[128]) {
    const size_t length = strlen(path);
    if (length == 0 || length >= sizeof name) return fail(DOS_FILE_NOT_FOUND);
    memcpy(name, path, length + 1);
    return true;
}

dos_file* free_slot() {
    for (dos_file& f : files)
        if (!f.open) return &f;
    fail(4);  // too many open files
    return nullptr;
}

// Function 3Ch (create or truncate) or 5Bh (create new: fails if it exists).
dos_file* create(const char* path, uint16_t function) {
    char name[128];
    if (!copy_name(path, name)) return nullptr;
    dos_file* file = free_slot();
    if (!file) return nullptr;
    dos_registers r = {};
    r.eax = uint32_t(function) << 8;
    r.ecx = 0;  // normal attributes
    r.edx = near_offset(name);
    dos_call(r);
    if (r.carry) {
        fail(uint16_t(r.eax));
        return nullptr;
    }
    file->handle = uint16_t(r.eax);
    file->open = true;
    return file;
}

// Three decimal digits into `at`.
void put_number(char* at, unsigned value) {
    at[0] = char('0' + value / 100 % 10);
    at[1] = char('0' + value / 10 % 10);
    at[2] = char('0' + value % 10);
}

}  // namespace

FILE* fopen(const char* path, const char* mode) {
    // Writing only, always binary: "wb" (a "w" is the same on DOS handles).
    if (!mode || mode[0] != 'w' || (mode[1] && (mode[1] != 'b' || mode[2]))) return nullptr;
    return create(path, 0x3C);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    if (!file || !file->open || size == 0 || count == 0) return 0;
    if (count > 0xFFFFFFFFu / size) return 0;
    const char* bytes = static_cast<const char*>(data);
    const size_t total = size * count;
    size_t written = 0;
    while (written < total) {
        size_t n = total - written;
        if (n > sizeof transfer) n = sizeof transfer;
        const char* from = bytes + written;
        if (!in_segment(from, n)) {
            memcpy(transfer, from, n);
            from = transfer;
        }
        dos_registers r = {};
        r.eax = 0x4000;
        r.ebx = file->handle;
        r.ecx = uint32_t(n);
        r.edx = near_offset(from);
        dos_call(r);
        if (r.carry) {
            fail(uint16_t(r.eax));
            break;
        }
        written += uint16_t(r.eax);
        if (uint16_t(r.eax) != n) {
            fail(DISK_FULL);
            break;
        }
    }
    return written / size;
}

int fclose(FILE* file) {
    if (!file || !file->open) return -1;
    dos_registers r = {};
    r.eax = 0x3E00;
    r.ebx = file->handle;
    dos_call(r);
    file->open = false;
    if (r.carry) fail(uint16_t(r.eax));
    return r.carry ? -1 : 0;
}

int remove(const char* path) {
    return file_remove(path) ? 0 : -1;
}

bool file_remove(const char* name) {
    char copy[128];
    if (!copy_name(name, copy)) return false;
    dos_registers r = {};
    r.eax = 0x4100;  // delete file
    r.edx = near_offset(copy);
    dos_call(r);
    return !r.carry || fail(uint16_t(r.eax));
}

// "KESTR000.TMP" to "KESTR999.TMP" in the final name's directory: the first
// that does not exist yet.
FILE* file_create_beside(const char* final_name, char* temporary, uint16_t size) {
    size_t directory = 0;
    for (size_t i = 0; final_name[i]; i++) {
        const char c = final_name[i];
        if (c == '\\' || c == '/' || c == ':') directory = i + 1;
    }
    const char pattern[] = "KESTR000.TMP";
    if (directory + sizeof pattern > size) {
        fail(DOS_FILE_NOT_FOUND);
        return nullptr;
    }
    memcpy(temporary, final_name, directory);
    memcpy(temporary + directory, pattern, sizeof pattern);
    for (unsigned n = 0; n < 1000; n++) {
        put_number(temporary + directory + 5, n);
        if (FILE* file = create(temporary, 0x5B)) return file;
        if (last_error != DOS_FILE_EXISTS) return nullptr;
    }
    return nullptr;
}

// DOS's rename does not replace a file: the old one is deleted first (none
// there is fine), then the new one renamed; both are checked.
bool file_replace(const char* from, const char* to) {
    char old_name[128], new_name[128];
    if (!copy_name(from, old_name) || !copy_name(to, new_name)) return false;
    if (!file_remove(new_name) && last_error != DOS_FILE_NOT_FOUND) return false;
    dos_registers r = {};
    r.eax = 0x5600;  // rename DS:DX to ES:DI (ES = DS)
    r.edx = near_offset(old_name);
    r.edi = near_offset(new_name);
    dos_call(r);
    return !r.carry || fail(uint16_t(r.eax));
}

const char* file_error_text() {
    switch (last_error) {
        case DOS_FILE_NOT_FOUND:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 0x13:
            return "disk write-protected";
        case 0x1D:
            return "write fault";
        case DOS_FILE_EXISTS:
            return "file exists";
        case DISK_FULL:
            return "disk full";
        default:
            break;
    }
    static char text[] = "DOS error 000";
    put_number(text + 10, last_error);
    return text;
}
