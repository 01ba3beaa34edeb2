// The dialogue that the calculators hold on a text console: prompts and
// reports on standard output, numbers from standard input, and a final pause
// that waits for the user before the program ends.
//
//  - Texts and numbers are collected in the order written and go out to
//    standard output (file descriptor 1), each time in one write, at a line
//    end; at the start of a number read while the input is good (so every
//    prompt is visible while the program waits; a read that fails at once
//    waits for nothing and flushes nothing); before the final pause; and
//    when the collecting buffer is full, which no dialogue's text reaches.
//    A text or a number alone is never flushed.
//  - Numbers are read with the NumberReader over the one stdin stream that
//    the final pause reads with getchar(): the character that ended the last
//    number stays with the reader, so after the usual dialogue (each number
//    on a line of its own) the pause waits for one more line.
//  - If a write to standard output fails, the output is given up: the
//    dialogue goes on, but nothing more is written to standard output, not
//    even a line end, though the failure may have passed (a terminal that
//    was away, a disk that was full). finish() says so on stderr and
//    returns 1.
//  - If standard input cannot be read (a folder, a closed descriptor, a
//    terminal that went away), the read that meets the error sees the end
//    of the input, and finish() says so on stderr and returns 1 as well. A
//    number that the error cuts off is not taken: the read fails.
//    Input that is merely not there yet (non-blocking) is waited for.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "number_reader.hpp"
#include "platform.hpp"
#include "quantity.hpp"

namespace rechner {

// Standard input, one character at a time and never more; white space is
// passed over in the stream's buffer, which leaves the stream as taking it
// character by character would.
struct StdinSource {
    // (A source is an object that the reader holds and asks, though this one
    // has no state of its own.)
    // NOLINTBEGIN(readability-convert-member-functions-to-static)
    int get() noexcept { return platform::next_input_char(); }
    int skip_blanks() noexcept { return platform::skip_input_blanks(); }
    bool read_failed() noexcept { return std::ferror(stdin) != 0; }
    // NOLINTEND(readability-convert-member-functions-to-static)
};

class Console {
public:
    // Sets up the run: floating-point arithmetic in its default environment,
    // and a write to a closed pipe failing like any other write instead of
    // killing the program. program_name begins the error messages.
    explicit Console(const char* program_name) noexcept;

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Writes the characters of text unchanged; flushes nothing.
    void text(std::string_view text) noexcept;
    // Writes q in the general format with six significant digits.
    void number(Quantity q) noexcept;
    // Writes a line feed and flushes standard output (nothing once the
    // output has failed).
    void line_end() noexcept;
    // The line between a report's figures and its result, and two line ends.
    void rule_line() noexcept;
    // Writes text and reads a number into q; q keeps its value if the read
    // fails, and so does every later read of the run.
    void prompt(std::string_view text, Quantity& q) noexcept;

    // The final pause: makes everything written visible, reads one character
    // with getchar() and ignores it. Returns the exit status: 0, or 1 after
    // reporting on stderr that standard input could not be read or standard
    // output could not be written (both, in that order, if both failed).
    [[nodiscard]] int finish() noexcept;

private:
    void write(const char* data, std::size_t size) noexcept;
    void flush() noexcept;
    // Writes the program's name and message to standard error.
    void report(const char* message) const noexcept;

    const char* program_name_;
    bool output_failed_ = false;
    // What was written since the last flush. A run writes a few hundred
    // bytes; a longer text would go out in several writes, in order.
    char pending_[1024];
    std::size_t pending_size_ = 0;
    NumberReader<StdinSource> reader_{StdinSource{}};
};

}  // namespace rechner
