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
#include "stdin_buffer.hpp"

namespace rechner::platform {

void start() noexcept {}

int retry_input() noexcept { return EOF; }

int skip_input_blanks() noexcept {
#if !defined(_UCRT)
    // msvcrt's getc takes the character at _ptr while _cnt, the count of
    // characters left in the buffer, is above zero, and refills the buffer
    // only then. The buffer holds what _read gave, in text mode already
    // translated: CR LF as a line feed, and nothing from the byte 1A on. So
    // moving _ptr (and _cnt) over many characters at once is the same as
    // taking them one by one.
    struct MsvcrtBuffer {
        static const unsigned char* first() noexcept {
            return reinterpret_cast<const unsigned char*>(stdin->_ptr);
        }
        static const unsigned char* last() noexcept {
            return first() + (stdin->_cnt > 0 ? stdin->_cnt : 0);
        }
        static void take(std::size_t n) noexcept {
            stdin->_ptr += n;
            stdin->_cnt -= static_cast<int>(n);
        }
    };
    return skip_blanks_in_buffer(MsvcrtBuffer{});
#else
    // The Universal C Runtime keeps its streams' buffers to itself.
    return skip_blanks_one_by_one();
#endif
}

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
