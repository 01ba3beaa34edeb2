// The dialogue that the calculators hold on a text console: prompts and
// reports on standard output, numbers from standard input, and a final pause
// that waits for the user before the program ends.
//
//  - Texts and numbers are collected in the order written and go out to
//    standard output (file descriptor 1) at exactly three points: at a line
//    end, before a number read waits for input (so every prompt is visible
//    while the program waits), and before the final pause.
//  - Numbers are read with the NumberReader over the one stdin stream that
//    the final pause reads with getchar(): the character that ended the last
//    number stays with the reader, so after the usual dialogue (each number
//    on a line of its own) the pause waits for one more line.
//  - If standard output cannot be written, the dialogue goes on without
//    output, and finish() says so on stderr and returns 1.
//  - If standard input cannot be read (a folder, a closed descriptor, a
//    terminal that went away), the read that meets the error sees the end
//    of the input, and finish() says so on stderr and returns 1 as well.
//    Input that is merely not there yet (non-blocking) is waited for.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "number_reader.hpp"
#include "platform.hpp"
#include "quantity.hpp"

namespace rechner {

// Standard input, one character at a time and never more.
struct StdinSource {
    // NOLINTNEXTLINE(readability-convert-member-functions-to-static): a source object
    int get() noexcept { return platform::next_input_char(); }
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
    // Writes a line feed and flushes standard output.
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
