/*
 * Puts the sectors held in rescue_image into a file on the PC, either under the name asked for or
 * under a derived name for a partial image. Both ways go through one routine that fills a
 * temporary file in the target's directory and gives it the final name only once it is written and
 * closed, so a failed write leaves an existing image untouched. The name should pass the check
 * here first, as the path buffers are sized by its length limit.
 */
#include "kdisk/image_file.h"

#include <stdio.h>
#include <string.h>

#include "frontend/disk_read.h"
#include "kdisk/read_image.h"
#include "platform/platform.h"

// Force lets a link or device name through, but not a directory or a name of the wrong length.
bool image_name_allowed(const char* name, bool force) {
    if (name[0] == 0 || strlen(name) > IMAGE_NAME_LIMIT) {
        console_printf("read: the image name must have 1 to %u characters\n",
                       (unsigned)IMAGE_NAME_LIMIT);
        return false;
    }
    switch (path_kind_at(name)) {
        case PATH_NOTHING:
        case PATH_REGULAR_FILE:
            return true;
        case PATH_DIRECTORY:
            console_printf("read: %s is a directory\n", name);
            return false;
        case PATH_OTHER:
            if (force) return true;
            console_printf(
                "read: %s is not a regular file (a link, a device?): --force replaces it\n", name);
            return false;
    }
    return false;
}

bool image_wants_error_block(kdisk_error_map mode) {
    if (mode == ERROR_MAP_ALWAYS) return true;
    if (mode == ERROR_MAP_NEVER) return false;
    // In the remaining mode one bad or skipped sector is enough to ask for the error block.
    return image_count(SECTOR_BAD) + image_count(SECTOR_SKIPPED) > 0;
}

// The directory part of `name` (up to its last separator), then a free
// name "kdiskNNN.tmp" in it, made as a new file.
static FILE* new_temporary(const char* name, char* temporary) {
    // For "C:\IMG\A.D64" this ends at 7, the length of "C:\IMG\"; without a separator it stays 0
    // and the file goes into the current directory.
    uint16_t directory = 0;
    for (uint16_t i = 0; name[i]; i++)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':') directory = uint16_t(i + 1);
    memcpy(temporary, name, directory);
    for (int16_t n = 0; n < 1000; n++) {
        char* p = temporary + directory;
        const char stem[] = "kdisk";
        memcpy(p, stem, 5);
        p[5] = char('0' + n / 100);
        p[6] = char('0' + n / 10 % 10);
        p[7] = char('0' + n % 10);
        // Five bytes, so the closing null is copied too.
        memcpy(p + 8, ".tmp", 5);
        if (path_kind_at(temporary) != PATH_NOTHING) continue;
        // The "x" makes fopen fail if the file has appeared since the test above, so another
        // program's file is not overwritten. A failed open just moves on to the next number.
        FILE* file = fopen(temporary, "wbx");
        if (file) return file;
    }
    return 0;
}

static bool write_all(FILE* file, bool error_block) {
    // Tracks count from 1 and follow each other without gaps, 256 bytes a sector: track 1 with its
    // 21 sectors takes 5376 bytes. The error block, one byte per sector, comes after the last
    // track.
    for (int16_t track = 1; track <= rescue_image->tracks; track++) {
        const size_t bytes = size_t(sectors_on_track(track)) * 256;
        if (fwrite(rescue_image->track_data[track], 1, bytes, file) != bytes) return false;
    }
    if (!error_block) return true;
    uint8_t codes[READ_MAX_SECTORS];
    for (int16_t i = 0; i < rescue_image->sectors; i++) codes[i] = error_byte(i);
    const size_t count = size_t(rescue_image->sectors);
    return fwrite(codes, 1, count, file) == count;
}

// Written into a temporary file, which then takes the name `name`.
static bool write_under(const char* name, bool error_block) {
    // Only the directory part of the name is copied here, so the 16 spare bytes hold
    // "kdisk000.tmp" and its null even when the name carries the partial suffix.
    char temporary[IMAGE_NAME_LIMIT + 16];
    FILE* file = new_temporary(name, temporary);
    if (!file) {
        console_printf("read: cannot make a new file beside %s to write the image into\n", name);
        return false;
    }
    const bool written = write_all(file, error_block);
    // Closed even after a failed write, and its result counts: buffered bytes may reach the disk
    // only now.
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        remove(temporary);
        console_printf("read: cannot write the image (is the disk full?): %s is not made\n", name);
        return false;
    }
    if (!file_replace(temporary, name)) {
        remove(temporary);
        console_printf("read: cannot put the image in place as %s\n", name);
        return false;
    }
    return true;
}

bool write_image_file(const char* name, bool error_block) {
    return write_under(name, error_block);
}

// The caller's buffer needs room for the name plus 9 bytes, and holds the name tried even when the
// write fails.
bool write_partial_image(const char* name, char* used) {
    const size_t length = strlen(name);
    memcpy(used, name, length + 1);
    if (platform_conventions() == PLATFORM_DOS) {
        // 8.3 names: the extension becomes PAR.
        size_t dot = length;
        // Finds the last dot after the last separator. "DISK.D64" becomes "DISK.PAR", while
        // "C:\A.B\DISK" has its dot in a directory and becomes "C:\A.B\DISK.PAR".
        for (size_t i = 0; i < length; i++) {
            if (name[i] == '.') dot = i;
            if (name[i] == '\\' || name[i] == '/' || name[i] == ':') dot = length;
        }
        memcpy(used + dot, ".PAR", 5);
    } else {
        memcpy(used + length, ".partial", 9);
    }
    // It never replaces anything but a regular file of its own name.
    const path_kind kind = path_kind_at(used);
    if (kind != PATH_NOTHING && kind != PATH_REGULAR_FILE) {
        console_printf("read: %s is not a regular file: the partial image is not kept\n", used);
        return false;
    }
    // A partial image gets its error block whatever the error map option says.
    return write_under(used, true);
}
