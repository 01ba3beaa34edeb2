#include "program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "settings.hpp"

// NOLINTNEXTLINE(readability-redundant-declaration): POSIX declares it in no header
extern char** environ;

namespace e2e {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void check(int result, const char* what) {
    // The posix_spawn functions return the error number and leave errno alone, while calls in the
    // older style return -1 and set it. A positive result is therefore copied to errno, where
    // fail() looks for the text.
    if (result != 0) {
        errno = result > 0 ? result : errno;
        fail(what);
    }
}

// Has no destructor: the descriptors outlive the struct, and Program's constructor closes the
// child's ends and stores the others in its fields.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // O_CLOEXEC keeps the child from inheriting this process's ends. If it held the writing
        // end of its own input, it would never see that input end. The copies made by dup2 on 0, 1
        // and 2 lose the flag and stay open.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        read = fds[0];
        write = fds[1];
    }
};

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        // The -1 makes a second call harmless, as when the destructor follows close_input().
        fd = -1;
    }
}

// The test process ignores SIGPIPE, so that writing to a program that has
// already ended fails instead of killing the test.
const bool sigpipe_ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

}  // namespace

std::string program_path(std::string_view name) {
    return std::string(settings::program_dir) + "/" + std::string(name) + settings::program_suffix;
}

// "a\nb\n" becomes "a\r\nb\r\n" in CR LF mode. A '\r' already in the text stays, so "\r\n" comes
// out as "\r\r\n".
std::string as_written(std::string_view text) {
    if (!settings::crlf_text_mode) {
        return std::string(text);
    }
    std::string written;
    for (const char c : text) {
        if (c == '\n') {
            written += '\r';
        }
        written += c;
    }
    return written;
}

const char* closed_streams_hidden() {
    return *settings::closed_streams_hidden != '\0' ? settings::closed_streams_hidden : nullptr;
}

Program::Program(std::string_view name, const Options& options) {
    (void)sigpipe_ignored;
    Pipe in;
    Pipe out;
    Pipe err;

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    switch (options.input) {
        case Input::nonblocking_pipe:
            // The flag belongs to the pipe's reading end, which the program
            // shares; this process only writes.
            if (fcntl(in.read, F_SETFL, O_NONBLOCK) != 0) {
                fail("fcntl");
            }
            [[fallthrough]];
        case Input::pipe:
            check(posix_spawn_file_actions_adddup2(&actions, in.read, 0), "adddup2");
            break;
        case Input::closed:
            check(posix_spawn_file_actions_addclose(&actions, 0), "addclose");
            break;
        case Input::folder:
            check(posix_spawn_file_actions_addopen(&actions, 0, "/", O_RDONLY | O_DIRECTORY, 0),
                  "addopen");
            break;
    }
    switch (options.output) {
        case Output::closed:
            check(posix_spawn_file_actions_addclose(&actions, 1), "addclose");
            break;
        case Output::full:
            check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0),
                  "addopen");
            break;
        case Output::full_nonblocking_pipe: {
            if (fcntl(out.write, F_SETFL, O_NONBLOCK) != 0) {
                fail("fcntl");
            }
            const std::string filling(4096, '.');
            ssize_t written;
            while ((written = write(out.write, filling.data(), filling.size())) > 0) {
                out_skip_ += static_cast<std::size_t>(written);
            }
            if (errno != EAGAIN) {
                fail("filling the output pipe");
            }
            check(posix_spawn_file_actions_adddup2(&actions, out.write, 1), "adddup2");
            break;
        }
        case Output::broken_pipe:
            close_fd(out.read);  // nobody will ever read
            [[fallthrough]];
        case Output::pipe:
            check(posix_spawn_file_actions_adddup2(&actions, out.write, 1), "adddup2");
            break;
    }
    check(posix_spawn_file_actions_adddup2(&actions, err.write, 2), "adddup2");

    // The program starts with SIGPIPE at its default, as from a shell, even
    // though this process ignores it.
    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "posix_spawnattr_init");
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    check(posix_spawnattr_setsigdefault(&attributes, &defaults), "setsigdefault");
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF), "setflags");

    const std::string path = program_path(name);
    std::vector<char*> argv;
    for (const auto& word : options.tracer) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    for (const char* const* word = settings::launcher; *word != nullptr; ++word) {
        argv.push_back(const_cast<char*>(*word));
    }
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The test's own environment with the options' variables set over it:
    // a launcher needs what it has (Wine finds its running server through
    // TMPDIR, and without it starts another under /tmp).
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view own(*variable);
        const auto same_name = [own](const std::string& set) {
            const auto prefix = set.substr(0, set.find('=') + 1);
            return own.substr(0, prefix.size()) == prefix;
        };
        if (std::none_of(options.environment.begin(), options.environment.end(), same_name)) {
            envp.push_back(*variable);
        }
    }
    for (const auto& variable : options.environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    const int spawned =
        posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    check(spawned, path.c_str());

    close(in.read);
    close(out.write);
    close(err.write);
    input_ = in.write;
    output_ = out.read;
    error_ = err.read;
}

Program::~Program() {
    // After wait_for_exit() has reaped the child, its number may belong to another process and
    // must not be killed. Otherwise the waitpid() after the kill leaves no zombie.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_fd(input_);
    close_fd(output_);
    close_fd(error_);
}

// NOLINTNEXTLINE(readability-make-member-function-const): it writes to the program's input
bool Program::send(std::string_view input) {
    // One write may take just part of the input, so the rest is tried again. The pipe blocks when
    // full, and a call after close_input() throws, since input_ is then -1.
    while (!input.empty()) {
        const ssize_t written = write(input_, input.data(), input.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                return false;
            }
            fail("write to the program");
        }
        input.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void Program::close_input() { close_fd(input_); }

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): could be static
void Program::drain(int fd, std::string& into, std::size_t& skip, std::size_t size,
                    std::chrono::milliseconds timeout) {
    // Fixed once, so that many small reads together cannot take longer than the timeout. Running
    // out of time is not reported: the caller sees it by the text being short.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The size counts all bytes gathered so far, not just those of this call, and one read may go
    // past it. With npos the loop runs until the end of the stream or the deadline.
    while (fd >= 0 && into.size() < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            fail("poll");
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno != EINTR) {
            fail("read from the program");
        }
        if (got == 0) {
            return;  // the program closed it
        }
        if (got > 0) {
            // With 100 bytes left to skip and 250 read, 100 are dropped and 150 appended; later
            // reads then skip nothing.
            const auto skipped = std::min(skip, static_cast<std::size_t>(got));
            skip -= skipped;
            into.append(buffer + skipped, static_cast<std::size_t>(got) - skipped);
        }
    }
}

const std::string& Program::read_output(std::size_t size, std::chrono::milliseconds timeout) {
    drain(output_, out_, out_skip_, size, timeout);
    return out_;
}

const std::string& Program::read_all_output(std::chrono::milliseconds timeout) {
    drain(output_, out_, out_skip_, std::string::npos, timeout);
    return out_;
}

bool Program::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        // WNOHANG returns at once, so the loop can look at the clock between tries. Even a timeout
        // of zero makes one try.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            // exit(3) gives 3; a program killed by a signal gives -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

long Program::peak_memory_kib() const {
    // The high-water mark of the memory the program has had since it was
    // executed. (The rusage of a finished child would also count the pages
    // it shared with this process before it executed the program.)
    if (exited_) {
        return -1;
    }
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // From "VmHWM:    1234 kB" the number is read as 1234: stol skips the blanks before it
            // and stops at the one after.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

std::string Program::error_output() {
    // The filling that out_skip_ counts is on standard output, so nothing is dropped here.
    std::size_t nothing_to_skip = 0;
    drain(error_, err_, nothing_to_skip, std::string::npos, 5s);
    return err_;
}

Result run(std::string_view name, std::string_view input) {
    Program program(name);  // the output fits into the pipe: no need to read while writing
    // The result is ignored on purpose: a program may end without reading all its input, and its
    // output still counts.
    program.send(input);
    program.close_input();
    Result result;
    result.output = program.read_all_output(10s);
    if (!program.wait_for_exit(10s)) {
        // The output so far is kept, status stays -1, and the destructor kills the program.
        result.errors = "(did not end)";
        return result;
    }
    result.errors = program.error_output();
    result.status = program.exit_status();
    return result;
}

}  // namespace e2e
