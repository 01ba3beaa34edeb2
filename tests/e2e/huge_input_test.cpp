// Input far larger than any dialogue: the programs must read it in constant
// memory and linear time, and never read what they do not need.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "checks.hpp"
#include "settings.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t mebibyte = 1 << 20;

struct Measured {
    std::string output;
    long peak_kib;
    std::chrono::duration<double> time;
};

// Runs kindergeld with `blanks` MiB of white space before its two numbers,
// and measures it while it waits in the final pause, all input read.
Measured run_after_blanks(std::size_t blanks) {
    const std::string chunk(mebibyte, ' ');
    const std::size_t report_size = e2e::run("kindergeld", "3\n30000\n").output.size();
    const auto start = std::chrono::steady_clock::now();
    e2e::Program program("kindergeld");
    for (std::size_t i = 0; i < blanks; ++i) {
        EXPECT_TRUE(program.send(chunk));
    }
    program.send("3\n30000\n");
    Measured m;
    m.output = program.read_output(report_size, 60s);
    m.time = std::chrono::steady_clock::now() - start;
    m.peak_kib = program.peak_memory_kib();
    program.close_input();
    EXPECT_TRUE(program.wait_for_exit(60s));
    EXPECT_EQ(program.exit_status(), 0);
    return m;
}

TEST(HugeInput, WhiteSpaceIsSkippedInConstantMemoryAndLinearTime) {
    const Measured none = run_after_blanks(0);
    const Measured small = run_after_blanks(16);
    const Measured large = run_after_blanks(64);
    EXPECT_EQ(small.output, none.output);
    EXPECT_EQ(large.output, none.output);
    // The input buffer is 64 KiB; nothing else may grow with the input.
    // Measured against the 16 MiB run, not the one without blanks: a
    // runtime that compiles a loop anew once it runs hot (Node's WebAssembly
    // engine) takes that memory once, however long the input.
    EXPECT_LT(large.peak_kib - small.peak_kib, 512)
        << large.peak_kib << " KiB against " << small.peak_kib;
    // Four times the input in at most eight times the time (quadratic
    // growth would take sixteen), with room for a busy machine.
    EXPECT_LT(large.time.count(), 8 * small.time.count() + 0.5)
        << large.time.count() << " s against " << small.time.count() << " s";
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
