// Windows, with the C runtime that every Windows has (msvcrt).
//
// Standard input and output stay in the C runtime's text mode: a line feed
// written leaves as CR LF, CR LF read arrives as a line feed, and the byte
// 1A ends the input. Windows has no SIGPIPE: a write into a pipe that nobody
// reads simply fails. A read there never finds "no data yet" either, so
// every error that getc reports is a read error.

#include <io.h>

#include <climits>

#include "platform.hpp"

namespace rechner::platform {

void start() noexcept {}

int retry_input() noexcept { return EOF; }

bool write_output(const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const unsigned part = size < INT_MAX ? static_cast<unsigned>(size) : INT_MAX;
        const int written = _write(1, data, part);
        if (written <= 0) {
            return false;  // a closed pipe, a full disk, no standard output
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace rechner::platform
