// kindergeld from the outside: input in, exact bytes out.

#include <gtest/gtest.h>

#include <string>

#include "checks.hpp"

namespace {

using e2e::Case;
using e2e::case_name;

const std::string first_prompt = "\nGeben Sie die Anzahl der Kinder ein:\t";
const std::string second_prompt = "\nGeben Sie Ihr Einkommen ein:\t";
const std::string prompts = first_prompt + second_prompt;

const std::string no_children =
    prompts + "\n\nWenn Sie keine Kinder haben,\ndann erhalten Sie auch kein Kindergeld!!!";

std::string report(const std::string& income, const std::string& children,
                   const std::string& benefit) {
    return prompts + "\n\nEinkommen:\t\t" + income + "\nKinderanzahl:\t\t" + children +
           "\n--------------------------------\n\nKindergeld:\t\t" + benefit + "\n";
}

const std::string report_of_worked_example = report("30000", "3", "420");

class Kindergeld : public testing::TestWithParam<Case> {};

TEST_P(Kindergeld, WritesExactly) { e2e::expect_transcript("kindergeld", GetParam()); }

INSTANTIATE_TEST_SUITE_P(WorkedExample, Kindergeld,
                         testing::Values(Case{"ThreeChildrenLowIncome", "3\n30000\n",
                                              "\nGeben Sie die Anzahl der Kinder ein:\t"
                                              "\nGeben Sie Ihr Einkommen ein:\t"
                                              "\n\nEinkommen:\t\t30000"
                                              "\nKinderanzahl:\t\t3\n"
                                              "--------------------------------\n\n"
                                              "Kindergeld:\t\t420\n"}),
                         case_name);

INSTANTIATE_TEST_SUITE_P(
    BelowThreshold, Kindergeld,
    testing::Values(
        Case{"OneChild", "1\n30000\n", report("30000", "1", "70")},
        Case{"TwoChildren", "2\n30000\n", report("30000", "2", "200")},
        Case{"FourChildren", "4\n30000\n", report("30000", "4", "660")},
        Case{"FiveChildren", "5\n30000\n", report("30000", "5", "900")},
        Case{"FractionalTakesGeneralFormula", "2.5\n30000\n", report("30000", "2.5", "300")},
        Case{"NegativeChildren", "-1\n30000\n", report("30000", "-1", "-540")},
        Case{"IncomeJustBelowThresholdPrintedRounded", "3\n44999.99\n",
             report("45000", "3", "420")},
        Case{"HugeNumberOfChildren", "1e39\n0\n", report("0", "Infinity", "Infinity")},
        Case{"HugeNegativeNumberOfChildren", "-1e39\n0\n", report("0", "-Infinity", "-Infinity")}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    AtOrAboveThreshold, Kindergeld,
    testing::Values(Case{"OneChild", "1\n45000\n", report("45000", "1", "70")},
                    Case{"TwoChildren", "2\n45000\n", report("45000", "2", "140")},
                    Case{"ThreeChildren", "3\n45000\n", report("45000", "3", "280")},
                    Case{"FourChildren", "4\n45000\n", report("45000", "4", "420")},
                    Case{"FiveChildrenHighIncome", "5\n60000\n", report("60000", "5", "560")},
                    Case{"FractionalChildren", "1.5\n50000\n", report("50000", "1.5", "105")},
                    Case{"NegativeChildren", "-1\n50000\n", report("50000", "-1", "-70")},
                    Case{"IncomeInScientificForm", "3\n1234567\n",
                         report("1.23457e+06", "3", "280")},
                    Case{"InfiniteIncome", "3\n1e39\n", report("Infinity", "3", "280")},
                    // The sum rounded once from double: a wider format (x87)
                    // would round it first to 64 bits and end at 5.76465e+17.
                    Case{"HugeNumberOfChildrenRoundedFromDouble", "4117610916478976\n50000\n",
                         report("50000", "4.11761e+15", "5.76466e+17")}),
    case_name);

INSTANTIATE_TEST_SUITE_P(NoChildren, Kindergeld,
                         testing::Values(Case{"Zero", "0\n30000\n", no_children},
                                         Case{"NegativeZero", "-0\n50000\n", no_children},
                                         Case{"EmptyInput", "", no_children},
                                         Case{"NotANumber", "keine\n30000\n", no_children}),
                         case_name);

INSTANTIATE_TEST_SUITE_P(
    InputForms, Kindergeld,
    testing::Values(Case{"BothNumbersOnOneLine", "3 30000\n", report("30000", "3", "420")},
                    Case{"BlankLinesFirst", "\n\n  3\n\n\t30000\n", report("30000", "3", "420")},
                    Case{"WindowsLineEnds", "3\r\n30000\r\n", report("30000", "3", "420")},
                    Case{"NoLineFeedAtTheEnd", "3\n30000", report("30000", "3", "420")},
                    Case{"ExponentAndSign", "+3e0\n3E4\n", report("30000", "3", "420")},
                    // The income read fails and leaves the income at zero.
                    Case{"IncomeNotANumber", "3\nviel\n", report("0", "3", "420")},
                    Case{"DecimalCommaEndsTheNumber", "2,5\n30000\n", report("0", "2", "200")},
                    Case{"InputEndsAfterChildren", "2", report("0", "2", "200")}),
    case_name);

// The dialogue as a user at a console meets it: what is visible while the
// program waits, and when the final pause waits. Standard input stays open
// in these tests: an ended input would make the pause return either way.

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

TEST(KindergeldDialogue, TwoNumbersOnOneLineAnswerBothPrompts) {
    e2e::Program program("kindergeld");
    program.send("3 30000\n");
    e2e::expect_waiting_after(program, report_of_worked_example);
}

TEST(KindergeldDialogue, PauseTakesOnlyTheFirstCharacterOfItsLine) {
    e2e::Program program("kindergeld");
    program.send("3\n30000\n");
    e2e::expect_waiting_after(program, report_of_worked_example);
    program.send("weiter\n");
    e2e::expect_ended_after(program, report_of_worked_example);
}

TEST(KindergeldDialogue, PauseReturnsAtOnceWhenTheLastLineHoldsMore) {
    for (const char* input : {"3\n30000 \n", "3\n30000x\n", "3\n30000\t\n"}) {
        SCOPED_TRACE(input);
        e2e::Program program("kindergeld");
        program.send(input);
        e2e::expect_ended_after(program, report_of_worked_example);
    }
}

TEST(KindergeldDialogue, RemarkIsVisibleWhileThePauseWaits) {
    e2e::Program program("kindergeld");
    program.send("0\n30000\n");
    e2e::expect_waiting_after(program, no_children);
}

TEST(KindergeldDialogue, FailedReadMakesLaterReadsFailWithoutWaiting) {
    // The pause takes the "b" of "abc" and returns at once.
    e2e::Program program("kindergeld");
    program.send("abc\n");
    e2e::expect_ended_after(program, no_children);
}

TEST(KindergeldDialogue, LoneSignKeepsTheLineFeedSoThePauseWaits) {
    e2e::Program program("kindergeld");
    program.send("-\n");
    e2e::expect_waiting_after(program, no_children);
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
