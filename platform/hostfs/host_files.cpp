// platform.h's files and conventions on a POSIX host (the simulated PC's
// programs and the Linux build alike).
#include <sys/stat.h>

#include <cstdio>

#include "platform/platform.h"

platform_style platform_conventions() {
    return PLATFORM_POSIX;
}

path_kind path_kind_at(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return PATH_NOTHING;
    if (S_ISREG(st.st_mode)) return PATH_REGULAR_FILE;
    if (S_ISDIR(st.st_mode)) return PATH_DIRECTORY;
    return PATH_OTHER;
}

bool file_replace(const char* from, const char* to) {
    // rename() puts the new file in place in one step: there is never a
    // moment without a file of that name, nor one with half a file.
    return std::rename(from, to) == 0;
}
