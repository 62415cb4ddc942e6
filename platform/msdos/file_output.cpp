// Binary files through DOS handles: create (or empty), write, open an
// existing one to read, read, close, and delete by name. DOS
// takes buffers as DS:DX with a 16-bit offset, so data on the heap past
// 64 KB goes out through a buffer inside the segment.
#include <stdio.h>
#include <string.h>

#include "platform/msdos/dos_runtime.h"

struct dos_file {
    uint16_t handle;
    bool open;
};

namespace {

dos_file files[4];
char transfer[2048];

bool in_segment(const void* p, size_t length) {
    const uint32_t at = reinterpret_cast<uint32_t>(p);
    return at < 0x10000u && length <= 0x10000u - at;
}

}  // namespace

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
    if (length == 0 || length >= 128) return nullptr;
    dos_file* file = nullptr;
    for (dos_file& f : files) {
        if (!f.open) {
            file = &f;
            break;
        }
    }
    if (!file) return nullptr;
    char name[128];
    memcpy(name, path, length + 1);
    dos_registers r = {};
    // Open to read, create a new file only, or create or truncate.
    r.eax = reading ? 0x3D00 : only_new ? 0x5B00 : 0x3C00;
    r.ecx = 0;  // normal attributes
    r.edx = near_offset(name);
    dos_call(r);
    if (r.carry) return nullptr;
    file->handle = uint16_t(r.eax);
    file->open = true;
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
        if (r.carry) break;
        written += uint16_t(r.eax);
        if (uint16_t(r.eax) != n) break;  // the disk is full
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
    return r.carry ? -1 : 0;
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
        if (r.carry) break;
        const uint16_t arrived = uint16_t(r.eax);
        if (!direct) memcpy(to, transfer, arrived);
        got += arrived;
        if (arrived != n) break;  // the end of the file
    }
    return got / size;
}
