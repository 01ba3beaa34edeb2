// Passing over white space in the buffer of standard input's stream, for
// the C libraries that show it (platform_posix_io.cpp: glibc;
// platform_windows.cpp: Windows' msvcrt), and the per-character loop for
// those that keep it to themselves.
#pragma once

#include <cstddef>

#include "number_reader.hpp"
#include "platform.hpp"

namespace rechner::platform {

// StreamBuffer shows the characters that getc hands out before it refills
// the buffer, [first(), last()), and take(n) moves the stream past n of
// them at once, as n calls of getc would. What is passed over there is
// scanned a block at a time; only a refill goes through getc.
template <class StreamBuffer>
int skip_blanks_in_buffer(StreamBuffer buffer) noexcept {
    for (;;) {
        const unsigned char* const first = buffer.first();
        const unsigned char* const last = buffer.last();
        const unsigned char* const stop = first_non_blank(first, last);
        if (stop != last) {
            buffer.take(static_cast<std::size_t>(stop - first) + 1);
            return *stop;
        }
        buffer.take(static_cast<std::size_t>(last - first));
        // The buffer is used up: its next character comes with a refill.
        const int c = next_input_char();
        if (!is_blank(c)) {
            return c;
        }
    }
}

inline int skip_blanks_one_by_one() noexcept {
    int c = next_input_char();
    while (is_blank(c)) {
        c = next_input_char();
    }
    return c;
}

}  // namespace rechner::platform
