// verbrauch from the outside: input in, exact bytes out.

#include <gtest/gtest.h>

#include <string>

#include "checks.hpp"

namespace {

using e2e::Case;
using e2e::case_name;

const std::string first_prompt = "\nGeben Sie die gefahrenen Kilometer ein:\t";
const std::string second_prompt = "\nWieviel Liter Benzin haben Sie verbraucht?\t";
const std::string not_driven =
    first_prompt + second_prompt + "\n\nSehr witzig - Sie sind gar nicht gefahren?!";

std::string report(const std::string& kilometres, const std::string& litres,
                   const std::string& consumption) {
    return first_prompt + second_prompt + "\n\nZuruechgelegte Kilometer:\t\t" + kilometres +
           "\nBenzinverbrauch in Litern:\t\t" + litres +
           "\n--------------------------------\n\nDurchschnittlicher Verbrauch auf 100 km:\t" +
           consumption + "\n";
}

class Verbrauch : public testing::TestWithParam<Case> {};

TEST_P(Verbrauch, WritesExactly) { e2e::expect_transcript("verbrauch", GetParam()); }

INSTANTIATE_TEST_SUITE_P(WorkedExample, Verbrauch,
                         testing::Values(Case{"EightLitres", "450\n36\n",
                                              "\nGeben Sie die gefahrenen Kilometer ein:\t"
                                              "\nWieviel Liter Benzin haben Sie verbraucht?\t"
                                              "\n\nZuruechgelegte Kilometer:\t\t450"
                                              "\nBenzinverbrauch in Litern:\t\t36\n"
                                              "--------------------------------\n\n"
                                              "Durchschnittlicher Verbrauch auf 100 km:\t8\n"}),
                         case_name);

INSTANTIATE_TEST_SUITE_P(
    Consumption, Verbrauch,
    testing::Values(
        Case{"SixDigits", "523\n41.3\n", report("523", "41.3", "7.89675")},
        Case{"Thirds", "3\n1\n", report("3", "1", "33.3333")},
        Case{"OneKilometre", "1\n1\n", report("1", "1", "100")},
        Case{"NoLitres", "100\n0\n", report("100", "0", "0")},
        Case{"NegativeZeroLitres", "100\n-0\n", report("100", "-0", "-0")},
        Case{"NegativeLitres", "300\n-3\n", report("300", "-3", "-1")},
        Case{"TinyDistance", "1e-30\n5\n", report("1e-30", "5", "5e+32")},
        Case{"OverflowToInfinity", "1e-40\n5\n", report("9.99995e-41", "5", "Infinity")},
        Case{"InfiniteDistance", "1e39\n5\n", report("Infinity", "5", "0")},
        Case{"InfinityOverInfinity", "1e39\n1e39\n", report("Infinity", "Infinity", "-NaN")},
        Case{"LitresNotANumber", "450\nviel\n", report("450", "0", "0")},
        Case{"BothOnOneLine", "450 36\n", report("450", "36", "8")}),
    case_name);

INSTANTIATE_TEST_SUITE_P(NotDriven, Verbrauch,
                         testing::Values(Case{"Zero", "0\n5\n", not_driven},
                                         Case{"NegativeZero", "-0\n5\n", not_driven},
                                         Case{"Negative", "-10\n5\n", not_driven},
                                         Case{"NegativeInfinite", "-1e39\n5\n", not_driven},
                                         Case{"NotANumber", "weit\n5\n", not_driven},
                                         Case{"EmptyInput", "", not_driven}),
                         case_name);

class VerbrauchPrompts : public testing::TestWithParam<e2e::Input> {};

TEST_P(VerbrauchPrompts, AreVisibleAndThePauseWaits) {
    const std::string written = report("450", "36", "8");
    e2e::expect_interactive_dialogue(
        "verbrauch", {{first_prompt, "450\n"}, {second_prompt, "36\n"}},
        written.substr(first_prompt.size() + second_prompt.size()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(, VerbrauchPrompts, e2e::waiting_inputs(), e2e::input_name);

TEST(VerbrauchDialogue, RemarkIsVisibleWhileThePauseWaits) {
    e2e::Program program("verbrauch");
    program.send("0\n5\n");
    e2e::expect_waiting_after(program, not_driven);
    program.send("\n");
    e2e::expect_ended_after(program, not_driven);
}

}  // namespace
