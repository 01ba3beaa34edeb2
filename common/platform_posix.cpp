// Linux and the other POSIX systems.

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform.hpp"

namespace rechner::platform {

void start() noexcept { std::signal(SIGPIPE, SIG_IGN); }

int retry_input() noexcept { return EOF; }

bool write_output(const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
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
