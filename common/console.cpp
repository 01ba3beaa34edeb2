#include "console.hpp"

#include <cfenv>
#include <csignal>

#include "number_format.hpp"

namespace rechner {

namespace {

// Buffers of static storage for the two streams: stdio would otherwise
// allocate them on first use, which costs a program that runs for a few
// microseconds a good part of its time. The input buffer is large, so that
// long runs of white space are read in few system calls; only the pages
// that input reaches are ever touched.
char input_buffer[1 << 16];
char output_buffer[1 << 12];

}  // namespace

Console::Console(const char* program_name) noexcept : program_name_(program_name) {
    std::fesetenv(FE_DFL_ENV);
    std::signal(SIGPIPE, SIG_IGN);
    // Output is flushed exactly where the dialogue says (line ends, before a
    // read waits, before the final pause), whatever the stream is connected to.
    std::setvbuf(stdin, input_buffer, _IOFBF, sizeof input_buffer);
    std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
}

void Console::write(const char* data, std::size_t size) noexcept {
    // After a failed write the output is given up; only line ends still try.
    if (output_failed_ || size == 0) {
        return;
    }
    if (fwrite_unlocked(data, 1, size, stdout) != size) {
        output_failed_ = true;
    }
}

void Console::flush() noexcept {
    if (std::fflush(stdout) != 0) {
        output_failed_ = true;
    }
}

void Console::text(std::string_view text) noexcept { write(text.data(), text.size()); }

void Console::number(Quantity q) noexcept {
    char buffer[max_quantity_chars];
    const char* end = format_quantity(q, buffer);
    write(buffer, static_cast<std::size_t>(end - buffer));
}

void Console::line_end() noexcept {
    if (putc_unlocked('\n', stdout) == EOF) {
        output_failed_ = true;
    }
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
    std::getchar();
    if (output_failed_) {
        std::fputs(program_name_, stderr);
        std::fputs(": Die Ausgabe konnte nicht geschrieben werden.\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace rechner
