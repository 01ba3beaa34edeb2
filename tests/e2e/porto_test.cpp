// porto from the outside: input in, exact bytes out.

#include <gtest/gtest.h>

#include <string>

#include "checks.hpp"

namespace {

using e2e::Case;
using e2e::case_name;

const std::string prompt = "\nGeben Sie den Bestellwert ein:\t";

std::string report(const std::string& order_value, const std::string& postage,
                   const std::string& total) {
    return prompt + "\n\nBestellwert:\t\t" + order_value + "\nPorto:\t\t\t  " + postage +
           "\n--------------------------------\n\nRechnungsbetrag:\t" + total + "\n";
}

class Porto : public testing::TestWithParam<Case> {};

TEST_P(Porto, WritesExactly) { e2e::expect_transcript("porto", GetParam()); }

INSTANTIATE_TEST_SUITE_P(WorkedExample, Porto,
                         testing::Values(Case{"MiddleBand", "150\n",
                                              "\nGeben Sie den Bestellwert ein:\t"
                                              "\n\nBestellwert:\t\t150"
                                              "\nPorto:\t\t\t  3\n"
                                              "--------------------------------\n\n"
                                              "Rechnungsbetrag:\t153\n"}),
                         case_name);

INSTANTIATE_TEST_SUITE_P(
    Bands, Porto,
    testing::Values(Case{"Zero", "0\n", report("0", "5.5", "5.5")},
                    Case{"Fifty", "50\n", report("50", "5.5", "55.5")},
                    Case{"Cents", "19.95\n", report("19.95", "5.5", "25.45")},
                    Case{"JustBelowHundred", "99.99\n", report("99.99", "5.5", "105.49")},
                    Case{"RoundsUpToHundred", "99.999999\n", report("100", "3", "103")},
                    Case{"Hundred", "100\n", report("100", "3", "103")},
                    Case{"TwoHundred", "200\n", report("200", "3", "203")},
                    Case{"JustAboveTwoHundred", "200.01\n", report("200.01", "0", "200.01")},
                    // The next float above 200 is printed as 200 but carries no postage.
                    Case{"NextFloatAboveTwoHundred", "200.00001\n", report("200", "0", "200")},
                    Case{"TwoHundredFifty", "250\n", report("250", "0", "250")},
                    Case{"Negative", "-20\n", report("-20", "5.5", "-14.5")},
                    Case{"NegativeZero", "-0\n", report("-0", "5.5", "5.5")}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Extremes, Porto,
    testing::Values(Case{"ScientificForm", "1234567\n", report("1.23457e+06", "0", "1.23457e+06")},
                    Case{"Tiny", "1e-30\n", report("1e-30", "5.5", "5.5")},
                    Case{"Infinite", "1e39\n", report("Infinity", "0", "Infinity")},
                    Case{"NegativeInfinite", "-1e39\n", report("-Infinity", "5.5", "-Infinity")},
                    Case{"SumRoundedOnceToFloat", "0.1\n", report("0.1", "5.5", "5.6")}),
    case_name);

INSTANTIATE_TEST_SUITE_P(FailedRead, Porto,
                         testing::Values(Case{"NotANumber", "viel\n", report("0", "5.5", "5.5")},
                                         Case{"EmptyInput", "", report("0", "5.5", "5.5")},
                                         Case{"DecimalComma", "19,95\n",
                                              report("19", "5.5", "24.5")}),
                         case_name);

class PortoPrompt : public testing::TestWithParam<e2e::Input> {};

TEST_P(PortoPrompt, IsVisibleAndThePauseWaits) {
    e2e::expect_interactive_dialogue("porto", {{prompt, "150\n"}},
                                     report("150", "3", "153").substr(prompt.size()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(, PortoPrompt, e2e::waiting_inputs(), e2e::input_name);

TEST(PortoDialogue, PauseReturnsAtOnceWhenTheLineHoldsMore) {
    e2e::Program program("porto");
    program.send("150 Euro\n");
    e2e::expect_ended_after(program, report("150", "3", "153"));
}

}  // namespace
