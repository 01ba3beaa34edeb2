// kindergeld's dialogue as a user at the console holds it, step by step.
// (Its cases, input in and exact bytes out: tests/cases/kindergeld.cases.)

#include <gtest/gtest.h>

#include <string>

#include "checks.hpp"

namespace {

const std::string first_prompt = "\nGeben Sie die Anzahl der Kinder ein:\t";
const std::string second_prompt = "\nGeben Sie Ihr Einkommen ein:\t";
const std::string prompts = first_prompt + second_prompt;

const std::string report_of_worked_example =
    prompts +
    "\n\nEinkommen:\t\t30000\nKinderanzahl:\t\t3\n--------------------------------\n\n"
    "Kindergeld:\t\t420\n";

// What is visible while the program waits, and when the final pause waits.
// Standard input stays open in these tests: an ended input would make the
// pause return either way.

class KindergeldPrompts : public testing::TestWithParam<e2e::Input> {};

TEST_P(KindergeldPrompts, EachIsVisibleWhileTheProgramWaits) {
    e2e::expect_interactive_dialogue("kindergeld",
                                     {{first_prompt, "3\n"}, {second_prompt, "30000\n"}},
                                     report_of_worked_example.substr(prompts.size()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(, KindergeldPrompts, e2e::waiting_inputs(), e2e::input_name);

TEST(KindergeldDialogue, BlankLinesDoNotRepeatThePrompt) {
    e2e::Program program("kindergeld");
    program.send("\n  \n\t\n");
    e2e::expect_waiting_after(program, first_prompt);
}

TEST(KindergeldDialogue, PauseTakesOnlyTheFirstCharacterOfItsLine) {
    e2e::Program program("kindergeld");
    program.send("3\n30000\n");
    e2e::expect_waiting_after(program, report_of_worked_example);
    program.send("weiter\n");
    e2e::expect_ended_after(program, report_of_worked_example);
}

TEST(KindergeldDialogue, ArgumentsAndEnvironmentChangeNothing) {
    e2e::Program program("kindergeld", {.arguments = {"--help", "-v", "7"},
                                        .environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8",
                                                        "POSIXLY_CORRECT=1"}});
    // A long number takes the slow conversion path as well.
    program.send("3.0000000000000000000000001\n30000\n\n");
    e2e::expect_ended_after(program, report_of_worked_example);
}

}  // namespace
