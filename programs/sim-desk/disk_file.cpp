/*
 * Checks, reads and saves the files that the command line names, with plain POSIX calls, and
 * reports a failure as one line that starts with the path. Reading opens the file first and then
 * judges the open descriptor, so the checks and the bytes concern the same file. Saving goes
 * through a temporary file beside the target and a rename. can_save_file tries out the first step
 * of that, so a bad target can be found before there is anything to save.
 */
#include "programs/sim-desk/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "drive/disk/d64_image.h"

namespace sim {

namespace {

constexpr std::size_t largest_image = D64Image::size_40_errors;

std::string reason(const std::string& path, const std::string& what) {
    return path + ": " + what;
}

std::string system_reason(const std::string& path, const std::string& what, int error_number) {
    return reason(path, what + " (" + std::strerror(error_number) + ")");
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Closes its descriptor on every way out of a function; a negative fd means there is nothing to
// close. A copy would close the same number twice, so keep it a local that is not copied.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// A new file beside `path`, open for writing; its name in `temp`.
int make_temp_beside(const std::string& path, std::string& temp) {
    // mkstemp fills in the X's in place, so `temp` holds the real name afterwards. The file has to
    // be in the target's own directory because rename cannot cross file systems.
    temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fd;
    // As a file made by open() would be: 0666 less the umask.
    const mode_t mask = umask(0);
    // The umask can only be read by setting it, so the old value goes straight back. With 022 the
    // file gets 0644 in place of mkstemp's 0600.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    const auto ia = identity_of(a), ib = identity_of(b);
    // Two hard links to one file count as the same file here, though their paths differ.
    if (ia && ib) return *ia == *ib;
    std::error_code e1, e2;
    const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), e1);
    const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), e2);
    return !e1 && !e2 && pa == pb;
}

bool can_save_file(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = reason(path, std::string(kind_of(st.st_mode)) + ", not a file to save a disk in");
        return false;
    }
    std::string temp;
    // Making a file is the test itself: it meets the same permissions and read-only mounts that
    // save_file will, and leaves whatever is at `path` untouched.
    const int fd = make_temp_beside(path, temp);
    if (fd < 0) {
        error = system_reason(path, "cannot be written", errno);
        return false;
    }
    close(fd);
    unlink(temp.c_str());
    return true;
}

bool save_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
    std::string temp;
    Descriptor file{make_temp_beside(path, temp)};
    if (file.fd < 0) {
        error = system_reason(path, "cannot be written", errno);
        return false;
    }
    // The reason is built before unlink, which may change errno.
    auto give_up = [&](const char* what) {
        error = system_reason(path, what, errno);
        unlink(temp.c_str());
        return false;
    };
    // write may take only part of the data, so go on from what is done. Empty `bytes` skips the
    // loop and saves an empty file.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return give_up("could not be written in full");
        done += std::size_t(n);
    }
    // The data must be on the disk before the rename, or a crash could leave `path` naming a file
    // without its contents.
    if (fsync(file.fd) != 0) return give_up("could not be written in full");
    // Taken out of `file` first, so that the destructor does not close the number a second time,
    // and closed by hand because close can report a late write error.
    const int fd = std::exchange(file.fd, -1);
    if (close(fd) != 0) return give_up("could not be written in full");
    if (rename(temp.c_str(), path.c_str()) != 0) return give_up("cannot be replaced");
    return true;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool read_disk_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                    FileIdentity& identity, std::string& error) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; what
    // is not a regular file is refused right after.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        error = system_reason(path, "cannot be opened", errno);
        return false;
    }
    struct stat st {};
    if (fstat(file.fd, &st) != 0) {
        error = system_reason(path, "cannot be read", errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = reason(path, std::string(kind_of(st.st_mode)) + ", not a D64 image file");
        return false;
    }
    if (std::uint64_t(st.st_size) > largest_image) {
        error = reason(path, "not a D64 image (" + std::to_string(st.st_size) +
                                 " bytes; the largest is " + std::to_string(largest_image) + ")");
        return false;
    }
    identity = {st.st_dev, st.st_ino};
    // The size is only a hint (a file may grow while read, or report 0 as
    // some system files do): read to the end, but never past one byte more
    // than the largest image.
    bytes.assign(largest_image + 1, 0);
    std::size_t got = 0;
    // A file of exactly the largest size leaves one byte of room, and the next read returns 0.
    // Filling that last byte proves the file too large.
    while (got < bytes.size()) {
        const ssize_t n = read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = system_reason(path, "read failed", errno);
            return false;
        }
        got += std::size_t(n);
    }
    if (got > largest_image) {
        error = reason(path,
                       "not a D64 image (larger than " + std::to_string(largest_image) + " bytes)");
        return false;
    }
    bytes.resize(got);
    return true;
}

}  // namespace sim
