// What happens when a program's standard input cannot be read, for every
// program. (Input that is only slow to come, on a non-blocking pipe, is
// waited for: the dialogue tests of each program run on one.)

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "checks.hpp"
#include "settings.hpp"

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

}  // namespace
