// The dialogue as a user at a console meets it: what is visible while the
// program waits, when the final pause waits, and what happens when the
// output cannot be written. Standard input stays open in these tests unless
// a test closes it: an ended input would make the pause return either way.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "checks.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::expect_ended_after;
using e2e::expect_waiting_after;
using e2e::Output;
using e2e::Program;

const std::string first_prompt = "\nGeben Sie die Anzahl der Kinder ein:\t";
const std::string second_prompt = "\nGeben Sie Ihr Einkommen ein:\t";
const std::string report = first_prompt + second_prompt +
                           "\n\nEinkommen:\t\t30000\nKinderanzahl:\t\t3\n--------------------------"
                           "------\n\nKindergeld:\t\t420\n";
const std::string remark =
    first_prompt + second_prompt +
    "\n\nWenn Sie keine Kinder haben,\ndann erhalten Sie auch kein Kindergeld!!!";

TEST(Dialogue, EachPromptIsVisibleWhileTheProgramWaits) {
    e2e::expect_interactive_dialogue("kindergeld",
                                     {{first_prompt, "3\n"}, {second_prompt, "30000\n"}},
                                     report.substr(first_prompt.size() + second_prompt.size()));
}

TEST(Dialogue, BlankLinesDoNotRepeatThePrompt) {
    Program program("kindergeld");
    program.send("\n  \n\t\n");
    expect_waiting_after(program, first_prompt);
}

TEST(Dialogue, TwoNumbersOnOneLineAnswerBothPrompts) {
    Program program("kindergeld");
    program.send("3 30000\n");
    expect_waiting_after(program, report);
}

TEST(Dialogue, PauseTakesOnlyTheFirstCharacterOfItsLine) {
    Program program("kindergeld");
    program.send("3\n30000\n");
    expect_waiting_after(program, report);
    program.send("weiter\n");
    expect_ended_after(program, report);
}

TEST(Dialogue, PauseReturnsAtOnceWhenTheLastLineHoldsMore) {
    for (const char* input : {"3\n30000 \n", "3\n30000x\n", "3\n30000\t\n"}) {
        SCOPED_TRACE(input);
        Program program("kindergeld");
        program.send(input);
        expect_ended_after(program, report);
    }
}

TEST(Dialogue, RemarkIsVisibleWhileThePauseWaits) {
    Program program("kindergeld");
    program.send("0\n30000\n");
    expect_waiting_after(program, remark);
}

TEST(Dialogue, FailedReadMakesLaterReadsFailWithoutWaiting) {
    // The pause takes the "b" of "abc" and returns at once.
    Program program("kindergeld");
    program.send("abc\n");
    expect_ended_after(program, remark);
}

TEST(Dialogue, LoneSignKeepsTheLineFeedSoThePauseWaits) {
    Program program("kindergeld");
    program.send("-\n");
    expect_waiting_after(program, remark);
}

TEST(Dialogue, ArgumentsAndEnvironmentChangeNothing) {
    Program program("kindergeld", {.arguments = {"--help", "-v", "7"},
                                   .environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8",
                                                   "POSIXLY_CORRECT=1"}});
    // A long number takes the slow conversion path as well.
    program.send("3.0000000000000000000000001\n30000\n\n");
    expect_ended_after(program, report);
}

const char* output_name(Output output) {
    switch (output) {
        case Output::closed:
            return "Closed";
        case Output::full:
            return "DeviceFull";
        case Output::broken_pipe:
            return "PipeNobodyReads";
        case Output::pipe:
            break;
    }
    return "Pipe";
}

class UnwritableOutput : public testing::TestWithParam<std::tuple<const char*, Output>> {};

// The dialogue goes on to its end, then says on standard error that the
// output was lost, and ends with status 1. Both the report (ended by line
// ends) and the remark (flushed only before the pause) count.
TEST_P(UnwritableOutput, IsReportedWithStatusOne) {
    const auto [name, output] = GetParam();
    for (const char* input : {"3\n30000\n", "0\n30000\n"}) {
        SCOPED_TRACE(input);
        Program program(name, {.output = output});
        program.send(input);
        program.close_input();
        ASSERT_TRUE(program.wait_for_exit());
        EXPECT_EQ(program.error_output(),
                  std::string(name) + ": Die Ausgabe konnte nicht geschrieben werden.\n");
        EXPECT_EQ(program.exit_status(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, UnwritableOutput,
                         testing::Combine(testing::Values("kindergeld", "porto", "verbrauch"),
                                          testing::Values(Output::closed, Output::full,
                                                          Output::broken_pipe)),
                         [](const testing::TestParamInfo<UnwritableOutput::ParamType>& param) {
                             return std::string(std::get<0>(param.param)) +
                                    output_name(std::get<1>(param.param));
                         });

}  // namespace
