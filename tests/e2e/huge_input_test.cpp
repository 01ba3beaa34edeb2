// Input far larger than any dialogue: the programs must read it in constant
// memory and linear time, and never read what they do not need.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "checks.hpp"
#include "settings.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t mebibyte = 1 << 20;

struct Measured {
    std::string output;
    long peak_kib;
    double seconds;
};

// Runs kindergeld with `blanks` MiB of white space before its two numbers,
// and measures it while it waits in the final pause, all input read: the
// time from the first blank sent to the report's arrival (not the start,
// which under Wine or Node takes longer than a run of blanks), and the peak
// memory.
Measured run_after_blanks(std::size_t blanks) {
    static const std::string chunk(mebibyte, ' ');
    static const std::string prompt = e2e::as_written("\nGeben Sie die Anzahl der Kinder ein:\t");
    static const std::size_t report_size = e2e::run("kindergeld", "3\n30000\n").output.size();
    e2e::Program program("kindergeld");
    EXPECT_EQ(program.read_output(prompt.size(), 60s), prompt);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < blanks; ++i) {
        EXPECT_TRUE(program.send(chunk));
    }
    program.send("3\n30000\n");
    Measured m;
    m.output = program.read_output(report_size, 60s);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_kib = program.peak_memory_kib();
    program.close_input();
    EXPECT_TRUE(program.wait_for_exit(60s));
    EXPECT_EQ(program.exit_status(), 0);
    return m;
}

// Whether this system shows a process's peak memory (Linux: VmHWM in
// /proc/PID/status).
bool peak_memory_shown() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(HugeInput, WhiteSpaceIsSkippedInConstantMemoryAndLinearTime) {
    if (!peak_memory_shown()) {
        GTEST_SKIP() << "this system shows no peak memory of a process (VmHWM in /proc)";
    }
    // The runs take turns, and each size counts with its fastest time: a
    // busy moment of the machine slows one try, not a size. Three tries,
    // and up to three more while the time bound below is not met: a
    // program that is slower than linear fails them all.
    Measured none{};
    Measured small{};
    Measured large{};
    int tries = 0;
    for (; tries < 6 && (tries < 3 || large.seconds >= 8 * small.seconds); ++tries) {
        for (auto [measured, blanks] : {std::pair{&none, 0}, {&small, 16}, {&large, 64}}) {
            Measured m = run_after_blanks(blanks);
            ASSERT_GT(m.peak_kib, 0) << "no peak memory read after " << blanks << " MiB";
            if (tries == 0 || m.seconds < measured->seconds) {
                *measured = m;
            }
        }
    }
    EXPECT_EQ(small.output, none.output);
    EXPECT_EQ(large.output, none.output);
    // The input buffer is 64 KiB; nothing else may grow with the input.
    // Measured against the 16 MiB run, not the one without blanks: a
    // runtime that compiles a loop anew once it runs hot (Node's WebAssembly
    // engine) takes that memory once, however long the input.
    EXPECT_LT(large.peak_kib - small.peak_kib, 512)
        << large.peak_kib << " KiB against " << small.peak_kib;
    // Four times the input in at most eight times the time: twice what
    // linear time takes, half what quadratic time would.
    EXPECT_LT(large.seconds, 8 * small.seconds) << large.seconds << " s against " << small.seconds
                                                << " s (" << none.seconds << " s without blanks)";
    std::printf(
        "after 0, 16, 64 MiB of blanks, fastest of %d tries: %.4f s, %.4f s, %.4f s; "
        "%ld, %ld, %ld KiB\n",
        tries, none.seconds, small.seconds, large.seconds, none.peak_kib, small.peak_kib,
        large.peak_kib);
}

TEST(HugeInput, EndlessLineAfterTheLastNumberIsNeverRead) {
    for (const char* program : e2e::settings::programs) {
        SCOPED_TRACE(program);
        const auto expected = e2e::run(program, "3\n30000x");
        e2e::Program endless(program);
        endless.send("3\n30000");
        // Up to a gibibyte of letters: the program must end long before,
        // having read one buffer of them at most.
        const std::string letters(mebibyte, 'x');
        std::size_t sent = 0;
        while (sent < 1024 && endless.send(letters)) {
            ++sent;
        }
        EXPECT_LT(sent, 4U) << "MiB taken before the program ended";
        e2e::expect_ended_like(endless, expected);
    }
}

}  // namespace
