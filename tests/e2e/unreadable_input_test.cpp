// What happens when a program's standard input cannot be read, for every
// program. (Input that is only slow to come, on a non-blocking pipe, is
// waited for: the dialogue tests of each program run on one.)

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "checks.hpp"
#include "settings.hpp"
#include "write_calls.hpp"

namespace {

using e2e::Input;
using e2e::Output;
using e2e::Program;

std::string input_error(const std::string& name) {
    return name + ": Die Eingabe konnte nicht gelesen werden.\n";
}

class UnreadableInput : public testing::TestWithParam<std::tuple<const char*, Input>> {};

// The read that meets the error sees the end of the input, the dialogue
// goes on to its end as on empty input, then the program says on standard
// error that its input could not be read, and ends with status 1.
TEST_P(UnreadableInput, IsReportedWithStatusOne) {
    const auto [name, input] = GetParam();
    if (input == Input::closed && e2e::closed_streams_hidden() != nullptr) {
        GTEST_SKIP() << e2e::closed_streams_hidden();
    }
    Program program(name, {.input = input});
    e2e::expect_failed_with(program, input_error(name));
    EXPECT_EQ(program.read_all_output(), e2e::run(name, "").output);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, UnreadableInput,
                         testing::Combine(testing::ValuesIn(e2e::settings::programs),
                                          testing::Values(Input::folder, Input::closed)),
                         [](const testing::TestParamInfo<UnreadableInput::ParamType>& param) {
                             return std::string(std::get<0>(param.param)) +
                                    e2e::name_of(std::get<1>(param.param));
                         });

class UnreadableInputAndUnwritableOutput : public testing::TestWithParam<const char*> {};

TEST_P(UnreadableInputAndUnwritableOutput, AreBothReportedInputFirst) {
    const std::string name = GetParam();
    Program program(name, {.input = Input::folder, .output = Output::full});
    e2e::expect_failed_with(
        program, input_error(name) + name + ": Die Ausgabe konnte nicht geschrieben werden.\n");
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, UnreadableInputAndUnwritableOutput,
                         testing::ValuesIn(e2e::settings::programs));

// Why strace cannot make a read of this build's programs fail, or nullptr
// when it can: it traces only a program of this machine, started without a
// launcher, and must be installed and allowed to trace.
const char* no_read_errors_made() {
    if (e2e::settings::launcher[0] != nullptr) {
        return "the programs run through a launcher";
    }
    return e2e::strace_unusable();
}

// Starts the program under strace, which makes the second read of its
// standard input (a pipe) fail with EIO. (A program built with
// AddressSanitizer cannot look for leaks while it is traced.)
std::vector<std::string> second_read_fails() {
    return {"sh", "-c",
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec strace -qq -o "
            "/dev/null -P \"$(readlink /proc/self/fd/0)\" -e trace=read "
            "-e inject=read:error=EIO:when=2 \"$@\"",
            "sh"};
}

class ReadErrorInANumber : public testing::TestWithParam<const char*> {};

// The first read gives the start of the first answer, the next read fails:
// what came before the error may be only part of the number, so its read
// fails as on input that is no number, the dialogue goes on to its end as
// on empty input, and the error is reported. The final pause still waits,
// and takes what comes after the error.
TEST_P(ReadErrorInANumber, FailsTheRead) {
    if (const char* why = no_read_errors_made()) {
        GTEST_SKIP() << why;
    }
    const std::string name = GetParam();
    Program program(name, {.tracer = second_read_fails()});
    ASSERT_TRUE(program.send("300"));
    const std::string unanswered = e2e::run(name, "").output;
    e2e::expect_waiting_after(program, unanswered);
    ASSERT_TRUE(program.send("00\n"));
    e2e::expect_ended_after(program, unanswered, input_error(name), 1);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ReadErrorInANumber,
                         testing::ValuesIn(e2e::settings::programs));

}  // namespace
