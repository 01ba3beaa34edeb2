#include "console.hpp"

#include <cfenv>
#include <cstring>

#include "number_format.hpp"
#include "platform.hpp"

namespace rechner {

namespace {

// The buffer of standard input, of static storage: stdio would otherwise
// allocate one on first use, which costs a program that runs for a few
// microseconds a good part of its time. Outside Windows it is large, so that
// long runs of white space are read in few system calls; only the pages that
// input reaches are ever touched.
char input_buffer[platform::input_buffer_size];

}  // namespace

Console::Console(const char* program_name) noexcept : program_name_(program_name) {
    std::fesetenv(FE_DFL_ENV);
    platform::start();
    // NOLINTNEXTLINE(cert-err33-c): refused, stdin keeps a buffer of its own
    std::setvbuf(stdin, input_buffer, _IOFBF, sizeof input_buffer);
}

void Console::write(const char* data, std::size_t size) noexcept {
    // After a failed write the output is given up: nothing more is written.
    if (output_failed_) {
        return;
    }
    while (size > 0) {
        if (pending_size_ == sizeof pending_) {
            flush();
            if (output_failed_) {
                return;
            }
        }
        const std::size_t room = sizeof pending_ - pending_size_;
        const std::size_t part = size < room ? size : room;
        std::memcpy(pending_ + pending_size_, data, part);
        pending_size_ += part;
        data += part;
        size -= part;
    }
}

void Console::flush() noexcept {
    if (pending_size_ == 0) {
        return;  // no write call for nothing (and once output has failed, nothing is left)
    }
    if (!platform::write_output(pending_, pending_size_)) {
        output_failed_ = true;
    }
    pending_size_ = 0;
}

void Console::text(std::string_view text) noexcept { write(text.data(), text.size()); }

void Console::number(Quantity q) noexcept {
    char buffer[max_quantity_chars];
    const char* end = format_quantity(q, buffer);
    write(buffer, static_cast<std::size_t>(end - buffer));
}

void Console::line_end() noexcept {
    // A line feed alone would reach the output if a failure passes (a
    // terminal that was away, a disk that was full), and leave a column
    // of empty lines where the report was: a failed output gets nothing.
    if (output_failed_) {
        return;
    }
    if (pending_size_ == sizeof pending_) {
        flush();
    }
    pending_[pending_size_++] = '\n';
    flush();
}

void Console::rule_line() noexcept {
    text("--------------------------------");
    line_end();
    line_end();
}

void Console::prompt(std::string_view prompt_text, Quantity& q) noexcept {
    text(prompt_text);
    if (reader_.good()) {
        flush();  // the prompt must be visible while the read waits
    }
    reader_.read(q);
}

int Console::finish() noexcept {
    // A remark has no line end of its own; it must be on the screen while
    // the pause waits.
    flush();
    // Only the dialogue's reads count: once the output is complete, the
    // pause just waits, and an error in its own read changes nothing.
    const bool input_failed = std::ferror(stdin) != 0;
    if (std::getchar() == EOF) {
        platform::retry_input();
    }
    if (input_failed) {
        report(": Die Eingabe konnte nicht gelesen werden.\n");
    }
    if (output_failed_) {
        report(": Die Ausgabe konnte nicht geschrieben werden.\n");
    }
    return input_failed || output_failed_ ? 1 : 0;
}

void Console::report(const char* message) const noexcept {
    // NOLINTBEGIN(cert-err33-c): a message that cannot be written leaves the exit status to tell
    std::fputs(program_name_, stderr);
    std::fputs(message, stderr);
    // NOLINTEND(cert-err33-c)
}

}  // namespace rechner
