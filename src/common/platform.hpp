// What differs between the systems the calculators run on, behind one
// narrow interface: the start-up settings, the character source of standard
// input, and the raw write to standard output. platform_windows.cpp
// implements it for Windows; elsewhere platform_posix.cpp (Linux and the
// other POSIX systems) or platform_wasi.cpp (WebAssembly) starts the run and
// platform_posix_io.cpp, shared by both, reads and writes. The build links
// the ones that fit. Nothing else in the programs asks which system it runs
// on.
//
// Standard input and output stay in the system's default text mode. On
// Windows the C runtime turns each line feed written into CR LF and CR LF
// read into a line feed, and the byte 1A ends text input; elsewhere bytes
// pass unchanged.
#pragma once

#include <cstddef>
#include <cstdio>

namespace rechner::platform {

// Sets up the run before the dialogue begins, after floating-point
// arithmetic has been put into its default environment: where the system
// would end the program for a write into a closed pipe, that write fails
// like any other instead; where the processor computes in a wider format
// than double (x87), it is set to round each result once to double.
void start() noexcept;

// Called when the C library's getc on stdin has given EOF. A read that found
// no data yet (non-blocking input) waits until input is readable and is
// tried again, and so is a read interrupted by a signal. Returns the
// character then read, or EOF when the input has ended or could not be
// read; a read error stays flagged on stdin (std::ferror).
int retry_input() noexcept;

// Takes white space (as number_reader.hpp's is_blank has it) from standard
// input and returns the first other character, or EOF (see retry_input):
// exactly what calling next_input_char until then returns, and it leaves
// the stream where that would leave it. Where the C library shows the
// buffer of its stream (glibc, Windows' msvcrt), the white space that the
// buffer holds is passed over there, and the stream's read position is
// moved past it at once, as its own getc moves it a character at a time;
// elsewhere the characters are taken one by one.
int skip_input_blanks() noexcept;

// The number of bytes that one read of standard input asks for. On Windows
// it is the C runtime's own: a console older than Windows 10 fails a read
// that asks for much more (its requests share a small heap).
#if defined(_WIN32)
inline constexpr std::size_t input_buffer_size = 4096;
#else
inline constexpr std::size_t input_buffer_size = std::size_t{1} << 16;
#endif

// Writes all `size` bytes to standard output, through the text mode of
// file descriptor 1; non-blocking output that is full is waited for.
// Returns false when they could not all be written.
bool write_output(const char* data, std::size_t size) noexcept;

// The next character of standard input, as an unsigned char value, or EOF
// (see retry_input). The usual case, a character from the stream's buffer,
// takes a few instructions: this runs once for every character read.
inline int next_input_char() noexcept {
#if defined(_WIN32)
    const int c = _getc_nolock(stdin);
#else
    const int c = getc_unlocked(stdin);
#endif
    return c != EOF ? c : retry_input();
}

}  // namespace rechner::platform
