// Pipes and pseudo-terminals for the console tests, closed on scope exit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host::testing {

inline void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        close_fd(read_end);
        close_fd(write_end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        close_fd(slave);
        close_fd(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
};

inline void write_bytes(int fd, std::string_view bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Everything readable from `fd` until it ends, or until nothing has come for
// a while (a pty's other side never ends while the test holds it).
inline std::string read_until_quiet(int fd, int quiet_ms = 200) {
    std::string bytes;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, quiet_ms) <= 0) return bytes;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// Exactly `count` bytes from `fd`, waiting as long as they take to arrive
// (a pty passes bytes on asynchronously); fewer if the other side ends.
inline std::string read_exactly(int fd, std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 10000) <= 0) break;  // nothing comes: the check below fails
        char chunk[4096];
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace host::testing
