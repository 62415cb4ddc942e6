// platform.h's files and conventions on a POSIX host (the simulated PC's
// programs and the Linux build alike): a new file made with a name of its
// own in the final name's directory, and rename(2) to put it in place,
// which replaces a file (or a symbolic link itself) in one step.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// A write past the process's file size limit (ulimit -f) must fail and be
// reported, not end the program with the screen lost: SIGXFSZ's default.
void writes_past_the_size_limit_fail() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction current {};
    sigaction(SIGXFSZ, nullptr, &current);
    if (current.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
}

// The permissions a plain fopen would have given it (mkstemp gives 0600).
mode_t created_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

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

FILE* file_create_beside(const char* final_name, char* temporary, uint16_t size) {
    writes_past_the_size_limit_fail();
    // "dir/name" gives "dir/.name.XXXXXX", "name" gives ".name.XXXXXX".
    const char* slash = std::strrchr(final_name, '/');
    const std::size_t dir_length = slash ? std::size_t(slash - final_name + 1) : 0;
    const int n = std::snprintf(temporary, size, "%.*s.%s.XXXXXX", int(dir_length), final_name,
                                final_name + dir_length);
    if (n < 0 || n >= int(size)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const int fd = mkstemp(temporary);
    if (fd < 0) return nullptr;
    FILE* file = fchmod(fd, created_file_mode()) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temporary);
        errno = error;
    }
    return file;
}

bool file_remove(const char* name) {
    return unlink(name) == 0;
}

// Every file call here, fwrite and fclose leave the reason in errno.
const char* file_error_text() {
    return std::strerror(errno ? errno : EIO);
}
