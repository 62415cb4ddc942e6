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

// Do two names lead to the same file? By identity where both exist, else
// by the path each resolves to (an output not made yet).
bool same_file(const std::string& a, const std::string& b);

// Can a file be saved at `path`? Not if something other than a regular file
// is there, or if no file can be made in its directory (false, with the
// reason).
bool can_save_file(const std::string& path, std::string& error);

// Writes `bytes` to `path` whole or not at all: into a new file in the same
// directory, then renamed over `path`. False, with the reason, and nothing
// left behind, if any step fails.
bool save_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// Reads the disk image file at `path` whole. Refuses (false, with a one-line
// reason naming the file) anything that is not a regular file (a directory,
// a device, a FIFO: never blocks on one), a file larger than any D64 image
// (before reading it), and a file that cannot be opened or read.
bool read_disk_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                    FileIdentity& identity, std::string& error);

}  // namespace sim
