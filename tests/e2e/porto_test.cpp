// porto's dialogue as a user at the console holds it, step by step. (Its
// cases, input in and exact bytes out: tests/cases/porto.cases.)

#include <gtest/gtest.h>

#include <string>

#include "checks.hpp"

namespace {

const std::string prompt = "\nGeben Sie den Bestellwert ein:\t";

class PortoPrompt : public testing::TestWithParam<e2e::Input> {};

TEST_P(PortoPrompt, IsVisibleAndThePauseWaits) {
    e2e::expect_interactive_dialogue("porto", {{prompt, "150\n"}},
                                     "\n\nBestellwert:\t\t150\nPorto:\t\t\t  3\n"
                                     "--------------------------------\n\nRechnungsbetrag:\t153\n",
                                     GetParam());
}

INSTANTIATE_TEST_SUITE_P(, PortoPrompt, e2e::waiting_inputs(), e2e::input_name);

}  // namespace
