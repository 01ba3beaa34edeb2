/*
 * Finds out whether strace can be used on the programs, builds its command lines, and turns its
 * trace of write calls back into descriptors and bytes. The check is made by running a program
 * under strace through Program, and its answer is kept for the rest of the process.
 * write_trace_options() and write_calls() belong together: the parser accepts just the form of
 * trace that those options ask for, and throws on other lines.
 */
#include "write_calls.hpp"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "program.hpp"
#include "settings.hpp"

namespace e2e {

namespace {

bool strace_installed() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        // Empty entries of PATH are passed over, though a shell takes them as the current folder.
        if (!folder.empty() && access((folder + "/strace").c_str(), X_OK) == 0) {
            return true;
        }
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    }
    return false;
}

// Returns the reason, or an empty string when strace works. The cheap checks come first; the last
// one starts a program.
std::string find_unusable() {
    // QEMU's user mode makes each system call of the program as one of its
    // own, on the same descriptor; Wine and Node make calls of their own
    // among them, on descriptors of their own.
    if (const char* launcher = settings::launcher[0]) {
        // "/usr/bin/qemu-arm" gives "qemu-arm". Without a slash rfind() returns npos, and npos + 1
        // wraps to 0, which keeps the whole name.
        const std::string_view name =
            std::string_view(launcher).substr(std::string_view(launcher).rfind('/') + 1);
        if (name.substr(0, 5) != "qemu-") {
            std::string command;
            for (const char* const* word = settings::launcher; *word != nullptr; ++word) {
                command += std::string(command.empty() ? "" : " ") + *word;
            }
            return "the programs run under " + command +
                   ", whose own system calls strace would see among theirs";
        }
    }
    if (!strace_installed()) {
        return "strace is not installed";
    }
    // An installed strace may still be forbidden to trace, which shows only in a trial run. The
    // program gets empty input and must end with status 0.
    Program probe(settings::programs[0],
                  {.tracer = strace_command({"-o", "/dev/null", "-e", "trace=none"})});
    probe.close_input();
    if (!probe.wait_for_exit() || probe.exit_status() != 0) {
        return "strace cannot trace here: " + probe.error_output();
    }
    return "";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    throw std::runtime_error(std::string("not a hex digit in strace's trace: ") + c);
}

}  // namespace

const char* strace_unusable() {
    // Being static, the string is worked out on the first call only, and the pointer returned
    // stays valid.
    static const std::string reason = find_unusable();
    return reason.empty() ? nullptr : reason.c_str();
}

std::vector<std::string> strace_command(const std::vector<std::string>& options) {
    // The caller's own options are kept and detect_leaks=0 goes last, so that it wins:
    // "verbosity=1" becomes "verbosity=1:detect_leaks=0".
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    // -f: the program may be a thread of its launcher's (QEMU).
    std::vector<std::string> command{
        "strace", "-f", "-qq", "-E",
        "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
            ":detect_leaks=0"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::vector<std::string> write_trace_options() {
    // -xx: every byte as \xHH; -s: no string cut short.
    return {"-e", "trace=write", "-e", "signal=none", "-xx", "-s", "1000000"};
}

// The example line gives descriptor 1 and the two bytes "\nG". The call's result after the "=" is
// not looked at.
std::vector<WriteCall> write_calls(std::string_view trace) {
    // Lines such as: write(1, "\x0a\x47", 2) = 2
    // with "[pid 123] " before them where the process has several threads.
    std::vector<WriteCall> calls;
    constexpr std::string_view start = "write(";
    while (!trace.empty()) {
        const auto end = trace.find('\n');
        std::string_view line = trace.substr(0, end);
        trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
        if (line.substr(0, 5) == "[pid ") {
            line.remove_prefix(line.find("] ") + 2);
        }
        if (line.substr(0, start.size()) != start) {
            throw std::runtime_error("not a write call in strace's trace: " + std::string(line));
        }
        line.remove_prefix(start.size());
        WriteCall call{std::stoi(std::string(line.substr(0, line.find(',')))), ""};
        line.remove_prefix(line.find('"') + 1);
        while (line.substr(0, 2) == "\\x" && line.size() >= 4) {
            call.bytes += static_cast<char>(hex_digit(line[2]) * 16 + hex_digit(line[3]));
            line.remove_prefix(4);
        }
        // strace marks a shortened string with dots after the closing quote, so anything but a
        // quote, comma and blank here means that bytes are lacking or not in \xHH form.
        if (line.substr(0, 3) != "\", ") {
            throw std::runtime_error("a write call's bytes cut short in strace's trace");
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace e2e
