// Binary files through DOS handles: create (or empty), write, open an
// existing one to read, read, close, and delete by name; a new file beside
// a final name (platform.h), and the reason of the last failure. DOS takes
// buffers as DS:DX with a 16-bit offset, so data on the heap past 64 KB
// goes in and out through a buffer inside the segment.
#include <stdio.h>
#include <string.h>

#include "platform/msdos/dos_runtime.h"
#include "platform/platform.h"

struct dos_file {
    uint16_t handle;
    bool open;
    bool failed;  // a read DOS refused: ferror()
};

namespace {

dos_file files[4];
// Data outside the segment goes in and out through this, a piece a DOS
// call. A program short of room in its segment takes a smaller one.
#ifndef DOS_TRANSFER_BYTES
#define DOS_TRANSFER_BYTES 2048
#endif
char transfer[DOS_TRANSFER_BYTES];

// DOS's error codes that a file operation here can meet, and ours for a
// write that DOS took only in part (it says nothing more: the disk is full).
const uint16_t DOS_FILE_NOT_FOUND = 2;
const uint16_t DOS_FILE_EXISTS = 0x50;
const uint16_t DISK_FULL = 0xFFFF;
uint16_t last_error = 0;

bool in_segment(const void* p, size_t length) {
    const uint32_t at = reinterpret_cast<uint32_t>(p);
    return at < 0x10000u && length <= 0x10000u - at;
}

// Three decimal digits into `at`.
void put_number(char* at, unsigned value) {
    at[0] = char('0' + value / 100 % 10);
    at[1] = char('0' + value / 10 % 10);
    at[2] = char('0' + value % 10);
}

}  // namespace

void note_file_error(uint16_t code) {
    last_error = code;
}

// "wb" (or "w", the same on DOS handles) creates or empties the file; "wbx"
// (or "wx") creates a new one only, and fails where a file stands.
static bool writing_mode(const char* mode, bool* only_new) {
    if (!mode || *mode++ != 'w') return false;
    if (*mode == 'b') mode++;
    *only_new = *mode == 'x';
    if (*only_new) mode++;
    return *mode == 0;
}

FILE* fopen(const char* path, const char* mode) {
    // Always binary: "rb" reads, the writing modes above write.
    bool only_new = false;
    const bool reading = mode && mode[0] == 'r' && (mode[1] == 0 || (mode[1] == 'b' && !mode[2]));
    if (!reading && !writing_mode(mode, &only_new)) return nullptr;
    const size_t length = strlen(path);
    if (length == 0 || length >= 128) {
        note_file_error(DOS_FILE_NOT_FOUND);
        return nullptr;
    }
    dos_file* file = nullptr;
    for (dos_file& f : files) {
        if (!f.open) {
            file = &f;
            break;
        }
    }
    if (!file) {
        note_file_error(4);  // too many open files
        return nullptr;
    }
    char name[128];
    memcpy(name, path, length + 1);
    dos_registers r = {};
    // Open to read, create a new file only, or create or truncate.
    r.eax = reading ? 0x3D00 : only_new ? 0x5B00 : 0x3C00;
    r.ecx = 0;  // normal attributes
    r.edx = near_offset(name);
    dos_call(r);
    if (r.carry) {
        note_file_error(uint16_t(r.eax));
        return nullptr;
    }
    file->handle = uint16_t(r.eax);
    file->open = true;
    file->failed = false;
    return file;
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
            note_file_error(uint16_t(r.eax));
            break;
        }
        written += uint16_t(r.eax);
        if (uint16_t(r.eax) != n) {
            note_file_error(DISK_FULL);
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
    if (r.carry) note_file_error(uint16_t(r.eax));
    return r.carry ? -1 : 0;
}

int remove(const char* path) {
    const size_t length = strlen(path);
    if (length == 0 || length >= 128) return -1;
    char name[128];
    memcpy(name, path, length + 1);
    dos_registers r = {};
    r.eax = 0x4100;  // delete file
    r.edx = near_offset(name);
    dos_call(r);
    if (r.carry) note_file_error(uint16_t(r.eax));
    return r.carry ? -1 : 0;
}

int ferror(FILE* file) {
    return file && file->failed;
}

size_t fread(void* data, size_t size, size_t count, FILE* file) {
    if (!file || !file->open || size == 0 || count == 0) return 0;
    if (count > 0xFFFFFFFFu / size) return 0;
    char* bytes = static_cast<char*>(data);
    const size_t total = size * count;
    size_t got = 0;
    while (got < total) {
        size_t n = total - got;
        if (n > sizeof transfer) n = sizeof transfer;
        char* to = bytes + got;
        const bool direct = in_segment(to, n);
        dos_registers r = {};
        r.eax = 0x3F00;
        r.ebx = file->handle;
        r.ecx = uint32_t(n);
        r.edx = near_offset(direct ? to : transfer);
        dos_call(r);
        if (r.carry) {
            note_file_error(uint16_t(r.eax));
            file->failed = true;
            break;
        }
        const uint16_t arrived = uint16_t(r.eax);
        if (!direct) memcpy(to, transfer, arrived);
        got += arrived;
        if (arrived != n) break;  // the end of the file
    }
    return got / size;
}

bool file_remove(const char* name) {
    return remove(name) == 0;
}

// "KESTR000.TMP" to "KESTR999.TMP" in the final name's directory: the first
// that does not exist yet, made as a new file.
FILE* file_create_beside(const char* final_name, char* temporary, uint16_t size) {
    size_t directory = 0;
    for (size_t i = 0; final_name[i]; i++) {
        const char c = final_name[i];
        if (c == '\\' || c == '/' || c == ':') directory = i + 1;
    }
    const char pattern[] = "KESTR000.TMP";
    if (directory + sizeof pattern > size) {
        note_file_error(DOS_FILE_NOT_FOUND);
        return nullptr;
    }
    memcpy(temporary, final_name, directory);
    memcpy(temporary + directory, pattern, sizeof pattern);
    for (unsigned n = 0; n < 1000; n++) {
        put_number(temporary + directory + 5, n);
        if (FILE* file = fopen(temporary, "wbx")) return file;
        if (last_error != DOS_FILE_EXISTS) return nullptr;
    }
    return nullptr;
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
