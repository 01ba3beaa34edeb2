// The write calls that a program makes, as strace sees them: which bytes go
// out together, not only which bytes arrive. Only where a program runs
// natively or under QEMU, and strace can trace it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// One call of write(2): the descriptor and the bytes it was given.
struct WriteCall {
    int fd;
    std::string bytes;
};

// Why the programs cannot be run under strace here (they run under a
// launcher, Wine or Node, whose own system calls strace would see; strace
// is not installed; it may not trace), or nullptr when they can.
const char* strace_unusable();

// The command (Options::tracer) that runs a program under strace with the
// given options added; it keeps AddressSanitizer's leak check, which
// cannot run under a tracer, from failing the run.
std::vector<std::string> strace_command(const std::vector<std::string>& options);

// The options under which strace writes every write call, its bytes in
// full, to standard error, and nothing else.
std::vector<std::string> write_trace_options();

// The write calls in such a trace, in order.
std::vector<WriteCall> write_calls(std::string_view trace);

}  // namespace e2e
