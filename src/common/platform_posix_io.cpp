// Standard input and output through the POSIX calls read, write and poll:
// on Linux and the other POSIX systems, and on WASI, whose C library makes
// them of fd_read, fd_write and poll_oneoff.

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform.hpp"

namespace rechner::platform {

namespace {

// Waits until the descriptor is ready for `events`, or hung up or failed:
// the read or write that follows tells which.
void wait_for(int fd, short events) noexcept {
    pollfd ready{fd, events, 0};
    poll(&ready, 1, -1);
}

}  // namespace

int retry_input() noexcept {
    // Only ever reached after getc has given EOF, never once per character.
    for (;;) {
        if (!std::ferror(stdin)) {
            return EOF;  // the input has ended
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(STDIN_FILENO, POLLIN);  // non-blocking input, no data yet
        } else if (errno != EINTR) {
            return EOF;  // a read error: it stays flagged on stdin
        }
        std::clearerr(stdin);
        const int c = getc_unlocked(stdin);
        if (c != EOF) {
            return c;
        }
    }
}

bool write_output(const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Non-blocking output (a shared terminal or pipe) that is full.
            wait_for(STDOUT_FILENO, POLLOUT);
            continue;
        }
        if (written <= 0) {
            return false;  // a closed pipe, a full disk, no descriptor 1
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace rechner::platform
