// verbrauch's dialogue as a user at the console holds it, step by step.
// (Its cases, input in and exact bytes out: tests/cases/verbrauch.cases.)

#include <gtest/gtest.h>

#include <string>

#include "checks.hpp"

namespace {

const std::string first_prompt = "\nGeben Sie die gefahrenen Kilometer ein:\t";
const std::string second_prompt = "\nWieviel Liter Benzin haben Sie verbraucht?\t";

class VerbrauchPrompts : public testing::TestWithParam<e2e::Input> {};

TEST_P(VerbrauchPrompts, AreVisibleAndThePauseWaits) {
    e2e::expect_interactive_dialogue(
        "verbrauch", {{first_prompt, "450\n"}, {second_prompt, "36\n"}},
        "\n\nZuruechgelegte Kilometer:\t\t450\nBenzinverbrauch in Litern:\t\t36\n"
        "--------------------------------\n\nDurchschnittlicher Verbrauch auf 100 km:\t8\n",
        GetParam());
}

INSTANTIATE_TEST_SUITE_P(, VerbrauchPrompts, e2e::waiting_inputs(), e2e::input_name);

}  // namespace
