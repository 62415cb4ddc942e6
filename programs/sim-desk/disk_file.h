// The files named on kestrel-sim's command line, checked before anything is
// read from them or written to them: a disk image is only ever a regular
// file of at most the largest D64's size, and an output file must not be
// one of the inputs under another name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Which file a name leads to, links followed: two names are the same file
// when device and inode agree.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// None when nothing can be found at `path`.
std::optional<FileIdentity> identity_of(const std::string& path);

// Reads the disk image file at `path` whole. Refuses (false, with a one-line
// reason naming the file) anything that is not a regular file (a directory,
// a device, a FIFO: never blocks on one), a file larger than any D64 image
// (before reading it), and a file that cannot be opened or read.
bool read_disk_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                    FileIdentity& identity, std::string& error);

}  // namespace sim
