/*
 * Carries one output file from creation to its final name, with the open stream in f->file as the
 * shared state. Beginning sets it, commit and abandon clear it, and a null one makes later writes
 * and commits return false, so a caller may test only the commit.
 */
#include "frontend/whole_file.h"

// The reason is copied at once: the text it comes from is the system's.
static void note_failure(whole_file* f) {
    const char* text = file_error_text();
    uint16_t n = 0;
    // Stops at 63 characters, which leaves room for the 0.
    for (; text[n] && n + 1 < uint16_t(sizeof f->reason); n++) f->reason[n] = text[n];
    f->reason[n] = 0;
}

bool whole_file_begin(whole_file* f, const char* final_name) {
    f->final_name = final_name;
    f->temporary[0] = 0;
    f->reason[0] = 0;
    f->file = file_create_beside(final_name, f->temporary, sizeof f->temporary);
    if (f->file) return true;
    note_failure(f);
    return false;
}

bool whole_file_write(whole_file* f, const void* data, uint16_t length) {
    if (!f->file) return false;
    if (length == 0 || fwrite(data, 1, length, f->file) == length) return true;
    // Noted before the clean-up, whose own calls could change the system's last error.
    note_failure(f);
    whole_file_abandon(f);
    return false;
}

bool whole_file_commit(whole_file* f) {
    if (!f->file) return false;
    const bool closed = fclose(f->file) == 0;
    // fclose gives up the stream even when it fails, so it must not be closed again.
    f->file = 0;
    if (!closed || !file_replace(f->temporary, f->final_name)) {
        note_failure(f);
        file_remove(f->temporary);
        return false;
    }
    return true;
}

void whole_file_abandon(whole_file* f) {
    if (!f->file) return;
    fclose(f->file);
    f->file = 0;
    file_remove(f->temporary);
}

bool whole_file_can_be_made(whole_file* f, const char* final_name) {
    if (!whole_file_begin(f, final_name)) return false;
    whole_file_abandon(f);
    return true;
}
