// Runs a built calculator as a child process, with pipes on its standard
// streams, so that tests see exactly what a user or a script sees: the bytes
// on standard output and standard error, the exit status, and whether the
// program is still waiting for input. A program of another system (a cross
// build) is started through its launcher, such as Wine or QEMU.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Where the program's standard input comes from.
enum class Input {
    pipe,              // a pipe that the test writes
    nonblocking_pipe,  // the same, with O_NONBLOCK set: a read finds no data yet
    closed,            // file descriptor 0 is not open
    folder,            // a folder: every read fails
};

// Where the program's standard output goes.
enum class Output {
    pipe,         // a pipe that the test reads
    closed,       // file descriptor 1 is not open
    full,         // /dev/full: every write fails with ENOSPC
    broken_pipe,  // a pipe whose reading end is already closed
    // A pipe with O_NONBLOCK set that is full when the program starts: a
    // write finds no room until the test reads (the filling is not seen).
    full_nonblocking_pipe,
};

struct Options {
    Input input = Input::pipe;
    Output output = Output::pipe;
    std::vector<std::string> arguments{};    // after the program's name
    std::vector<std::string> environment{};  // "NAME=value", set over the test's own
    // A command that runs the program (and its launcher, if any), such as
    // strace with its options; empty: the program is started itself.
    std::vector<std::string> tracer{};
};

// The absolute path of a built program.
std::string program_path(std::string_view name);

// What arrives on a pipe when a program writes `text`: on systems whose
// text mode ends lines with CR LF (Windows), every line feed comes as CR LF.
std::string as_written(std::string_view text);

// Why a program started here cannot see a standard stream closed (its
// launcher opens something else on it before the program starts), or
// nullptr when it can.
const char* closed_streams_hidden();

class Program {
public:
    explicit Program(std::string_view name, const Options& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Writes to the program's standard input, which stays open. Returns
    // false when the program no longer reads it (it has ended).
    bool send(std::string_view input);
    // Ends the program's standard input.
    void close_input();

    // Reads standard output until `size` bytes have come in all, the output
    // ends, or the time is up; returns everything read so far.
    const std::string& read_output(std::size_t size, std::chrono::milliseconds timeout = 5s);
    // Reads standard output until it ends or the time is up.
    const std::string& read_all_output(std::chrono::milliseconds timeout = 5s);

    // True once the program has ended; waits at most `timeout` for that.
    bool wait_for_exit(std::chrono::milliseconds timeout = 5s);
    // The exit status, or -1 when the program did not exit normally.
    int exit_status() const { return status_; }
    // Everything on standard error, once the program has ended.
    std::string error_output();
    // The peak resident memory (KiB) of the running program since it
    // started (not counting this process, which it came from); -1 once it
    // has ended.
    long peak_memory_kib() const;

private:
    void drain(int fd, std::string& into, std::size_t& skip, std::size_t size,
               std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string out_;
    std::size_t out_skip_ = 0;  // bytes on the output pipe that the test put there
    std::string err_;
};

struct Result {
    std::string output;
    std::string errors;
    int status = -1;
};

// Runs the program with `input` on standard input, which then ends, and
// collects everything it writes.
Result run(std::string_view name, std::string_view input);

}  // namespace e2e
