// Expectations on a running program, shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "program.hpp"

namespace e2e {

// Long enough to catch a program that wrongly ends or writes more; a correct
// program passes this check however loaded the machine is.
inline constexpr auto a_while = 300ms;

// Expectations name what a program writes; as_written gives what then
// arrives through the system's text mode.

// Expects the program to have written exactly `expected` and to be waiting
// for input.
inline void expect_waiting_after(Program& program, const std::string& expected) {
    const std::string arriving = as_written(expected);
    EXPECT_EQ(program.read_output(arriving.size()), arriving);
    EXPECT_EQ(program.read_output(arriving.size() + 1, a_while), arriving) << "wrote more";
    EXPECT_FALSE(program.wait_for_exit(0ms)) << "ended without waiting";
}

// Expects the program to end (soon) with exactly `expected` written, exactly
// `errors` on standard error (by default nothing) and exit status `status`.
inline void expect_ended_after(Program& program, const std::string& expected,
                               const std::string& errors = "", int status = 0) {
    ASSERT_TRUE(program.wait_for_exit()) << "still waiting";
    EXPECT_EQ(program.read_all_output(), as_written(expected));
    EXPECT_EQ(program.error_output(), as_written(errors));
    EXPECT_EQ(program.exit_status(), status);
}

// Expects the program to end (soon) with exactly the output of `reference`,
// a run of the same program that ended with status 0, nothing on standard
// error and exit status 0.
inline void expect_ended_like(Program& program, const Result& reference) {
    ASSERT_EQ(reference.status, 0);
    ASSERT_TRUE(program.wait_for_exit()) << "still waiting";
    EXPECT_EQ(program.read_all_output(), reference.output);
    EXPECT_EQ(program.error_output(), "");
    EXPECT_EQ(program.exit_status(), 0);
}

// Expects the program to end (soon) with exactly `errors` on standard error
// and exit status 1.
inline void expect_failed_with(Program& program, const std::string& errors) {
    ASSERT_TRUE(program.wait_for_exit()) << "still waiting";
    EXPECT_EQ(program.error_output(), as_written(errors));
    EXPECT_EQ(program.exit_status(), 1);
}

struct Step {
    std::string prompt;  // what the program writes before it waits
    std::string answer;  // what the user then types
};

// Holds a dialogue as a user at the console does: each prompt must be
// visible, with nothing after it, before its answer is typed. After the
// report (which is expected to be `report`) the final pause waits for one
// more line, and the program ends when it comes.
inline void expect_interactive_dialogue(std::string_view name, const std::vector<Step>& steps,
                                        const std::string& report, Input input = Input::pipe) {
    Program program(name, {.input = input});
    std::string written;
    for (const auto& step : steps) {
        written += step.prompt;
        expect_waiting_after(program, written);
        program.send(step.answer);
    }
    written += report;
    expect_waiting_after(program, written);
    program.send("\n");
    expect_ended_after(program, written);
}

// The kinds of standard input on which a program waits for what the user
// types: a dialogue must go the same way on each.
inline auto waiting_inputs() { return testing::Values(Input::pipe, Input::nonblocking_pipe); }

// Names of the kinds of standard input and output, for test names.
inline const char* name_of(Input input) {
    switch (input) {
        case Input::nonblocking_pipe:
            return "NonBlockingPipe";
        case Input::closed:
            return "Closed";
        case Input::folder:
            return "Folder";
        case Input::pipe:
            break;
    }
    return "Pipe";
}

inline const char* name_of(Output output) {
    switch (output) {
        case Output::closed:
            return "Closed";
        case Output::full:
            return "DeviceFull";
        case Output::broken_pipe:
            return "PipeNobodyReads";
        case Output::full_nonblocking_pipe:
            return "FullNonBlockingPipe";
        case Output::pipe:
            break;
    }
    return "Pipe";
}

inline void PrintTo(Input input, std::ostream* os) { *os << name_of(input); }
inline void PrintTo(Output output, std::ostream* os) { *os << name_of(output); }

inline std::string input_name(const testing::TestParamInfo<Input>& info) {
    return name_of(info.param);
}

}  // namespace e2e
