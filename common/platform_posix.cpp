// Linux and the other POSIX systems.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <csignal>

#include "platform.hpp"

namespace rechner::platform {

namespace {

// Waits until the descriptor is ready for `events`, or hung up or failed:
// the read or write that follows tells which.
void wait_for(int fd, short events) noexcept {
    pollfd ready{fd, events, 0};
    poll(&ready, 1, -1);
}

// The x87 unit of 32-bit x86 rounds every result to a 64-bit significand
// by default, and a result that is stored as double or float is rounded a
// second time: a calculation then can end one unit away from the same
// calculation in double precision. With its precision set to double, every
// operation rounds once to double, as on every other processor. (Its wider
// exponent range is never reached: the calculations stay far inside the
// range of double.)
void round_to_double_precision() noexcept {
#if defined(__i386__) && FLT_EVAL_METHOD == 2
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    constexpr unsigned short precision_mask = 0x0300;
    constexpr unsigned short double_precision = 0x0200;
    control = static_cast<unsigned short>((control & ~precision_mask) | double_precision);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

}  // namespace

void start() noexcept {
    std::signal(SIGPIPE, SIG_IGN);
    round_to_double_precision();
}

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
