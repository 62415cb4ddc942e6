#include "kdisk/safe_file.h"

#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

bool dos_style() {
    return platform_conventions() == PLATFORM_DOS;
}

bool divides_path(char c) {
    return c == '/' || (dos_style() && (c == '\\' || c == ':'));
}

// Where the directory part of a path ends (0 for none).
uint16_t directory_length(const char* path) {
    uint16_t end = 0;
    for (uint16_t i = 0; path[i]; i++)
        if (divides_path(path[i])) end = uint16_t(i + 1);
    return end;
}

// A free temporary name in the target's directory: ".kdisk-NN.tmp", or on
// DOS "KDISK_NN.TMP"; opened as a new file, so nothing that stands there is
// ever written into or followed.
FILE* open_temporary(const char* target, char* name, uint16_t size) {
    for (int n = 0; n < 100; n++) {
        text_buffer b;
        text_start(&b, name, size);
        text_add_part(&b, target, directory_length(target));
        text_add(&b, dos_style() ? "KDISK_" : ".kdisk-");
        text_add_char(&b, char('0' + n / 10));
        text_add_char(&b, char('0' + n % 10));
        text_add(&b, dos_style() ? ".TMP" : ".tmp");
        if (b.cut) return 0;
        if (path_kind_at(name) != PATH_NOTHING) continue;
        if (FILE* file = fopen(name, "wbx")) return file;
    }
    return 0;
}

uint16_t length_of(const char* text) {
    uint16_t n = 0;
    while (text[n]) n++;
    return n;
}

}  // namespace

safe_file_check check_output_name(const char* target, bool force) {
    const uint16_t length = length_of(target);
    // Room for the directory, the temporary name and its zero.
    if (length == 0 || length + 14 >= SAFE_FILE_NAME_SIZE) return SAFE_FILE_BAD_NAME;
    if (divides_path(target[length - 1])) return SAFE_FILE_BAD_NAME;
    const path_kind kind = path_kind_at(target);
    if (kind == PATH_NOTHING || kind == PATH_REGULAR_FILE) return SAFE_FILE_FINE;
    return force && kind != PATH_DIRECTORY ? SAFE_FILE_FINE : SAFE_FILE_NOT_REGULAR;
}

bool safe_file_begin(safe_file* f, const char* target, bool force) {
    f->file = 0;
    f->temporary[0] = 0;
    if (check_output_name(target, force) != SAFE_FILE_FINE) return false;
    text_buffer b;
    text_start(&b, f->target, sizeof f->target);
    text_add(&b, target);
    const path_kind kind = path_kind_at(target);
    f->direct = kind != PATH_NOTHING && kind != PATH_REGULAR_FILE;
    if (f->direct) {
        f->file = fopen(target, "wb");
    } else {
        f->file = open_temporary(target, f->temporary, sizeof f->temporary);
    }
    return f->file != 0;
}

bool safe_file_write(safe_file* f, const void* data, uint32_t size) {
    if (!f->file) return false;
    if (size == 0) return true;
    return fwrite(data, 1, size, f->file) == size;
}

bool safe_file_commit(safe_file* f) {
    if (!f->file) return false;
    const bool closed = fclose(f->file) == 0;
    f->file = 0;
    if (f->direct) return closed;
    if (closed && file_replace(f->temporary, f->target)) return true;
    remove(f->temporary);
    return false;
}

void safe_file_abandon(safe_file* f) {
    if (f->file) fclose(f->file);
    f->file = 0;
    if (!f->direct && f->temporary[0]) remove(f->temporary);
}

void partial_name_for(const char* target, char* out, uint16_t size) {
    text_buffer b;
    text_start(&b, out, size);
    if (!dos_style()) {
        text_add(&b, target);
        text_add(&b, ".part");
        return;
    }
    // DOS: the extension (after the last dot of the name, not of a directory)
    // becomes .PRT.
    const uint16_t base = directory_length(target);
    uint16_t end = length_of(target);
    for (uint16_t i = base; target[i]; i++)
        if (target[i] == '.') end = i;
    text_add_part(&b, target, end);
    text_add(&b, ".PRT");
}
