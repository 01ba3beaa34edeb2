// Standard input and output through the POSIX calls read, write and poll:
// on Linux and the other POSIX systems, and on WASI, whose C library makes
// them of fd_read, fd_write and poll_oneoff.

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform.hpp"
#include "stdin_buffer.hpp"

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

int skip_input_blanks() noexcept {
#if defined(__GLIBC__)
    // glibc's getc takes the character at _IO_read_ptr and moves the
    // pointer on while it is below _IO_read_end, and refills the buffer
    // only then: moving the pointer over many characters at once is the
    // same as taking them one by one.
    struct GlibcBuffer {
        static const unsigned char* first() noexcept {
            return reinterpret_cast<const unsigned char*>(stdin->_IO_read_ptr);
        }
        static const unsigned char* last() noexcept {
            const char* const end = stdin->_IO_read_end;
            return reinterpret_cast<const unsigned char*>(
                stdin->_IO_read_ptr < end ? end : stdin->_IO_read_ptr);
        }
        static void take(std::size_t n) noexcept { stdin->_IO_read_ptr += n; }
    };
    return skip_blanks_in_buffer(GlibcBuffer{});
#else
    // Other C libraries (WASI's among them) keep their streams' buffers to
    // themselves.
    return skip_blanks_one_by_one();
#endif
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
