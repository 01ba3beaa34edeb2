// Input that no user means to type, for every program: each hostile input
// must give exactly the output of a plain input that means the same.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "checks.hpp"
#include "settings.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The members hold std::string rather than const char* so that a NUL byte inside hostile input
// counts as data and doesn't cut it short.
struct Pair {
    const char* name;
    std::string hostile;
    std::string plain;  // what the hostile input amounts to
};

// googletest finds this by argument-dependent lookup; without it a failure would dump the bytes of
// the Pair.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

std::string pair_name(const testing::TestParamInfo<Pair>& pair) { return pair.param.name; }

class HostileInput : public testing::TestWithParam<Pair> {};

// The expected output is taken from a second run of the same program, so a fault that changes both
// runs alike goes unnoticed here.
TEST_P(HostileInput, MeansWhatItsPlainFormMeans) {
    for (const char* program : e2e::settings::programs) {
        SCOPED_TRACE(program);
        const auto hostile = e2e::run(program, GetParam().hostile);
        const auto plain = e2e::run(program, GetParam().plain);
        EXPECT_EQ(hostile.output, plain.output);
        EXPECT_EQ(hostile.errors, "");
        EXPECT_EQ(hostile.status, 0);
    }
}

// The literals are split because an escape would otherwise swallow the digit after it: "\03" is
// one octal character. The s suffix covers the joined literal, keeping its NUL. In "3x" the first
// read gets 3 and the next one fails at the x.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HostileInput,
    testing::Values(Pair{"NulFirst",
                         "\0"s
                         "3\n30000\n",
                         "x"},
                    Pair{"NulAfterNumber",
                         "3\0"s
                         "30000\n",
                         "3x"},
                    Pair{"HighBytesFirst",
                         "\xff\xfe"
                         "3\n",
                         "x"},
                    Pair{"Utf8AfterNumber", "3\xc3\xa4\n30000\n", "3x"},
                    Pair{"CarriageReturnLineFeed", "3\r\n30000\r\n\r\n", "3\n30000\n\n"},
                    Pair{"VerticalTabAndFormFeed", "\v3\f30000\v\n", "3\n30000\n\n"},
                    Pair{"OnlyWhiteSpace", " \t\r\n\v\f", ""}),
    pair_name);

// 1e39 stands for overflow, as the largest finite float is about 3.4e38. "-0" keeps the sign of a
// negative underflow. The 400 nines amount to two numbers, not one.
INSTANTIATE_TEST_SUITE_P(
    LongNumbers, HostileInput,
    testing::Values(
        Pair{"HundredsOfLeadingZeros",
             std::string(300, '0') + "3\n" + std::string(300, '0') + "30000.000\n", "3\n30000\n"},
        Pair{"HundredsOfDigits", "1" + std::string(300, '0') + "\n5\n", "1e300\n5\n"},
        Pair{"HundredsOfFractionDigits", "0." + std::string(300, '0') + "1\n5\n", "1e-301\n5\n"},
        Pair{"TwentyDigitExponents", "3e00000000000000000000\n3e+00000000000000000004\n",
             "3\n30000\n"},
        Pair{"TwentyDigitExponentOverflow", "1e99999999999999999999\n-1e99999999999999999999\n",
             "1e39\n-1e39\n"},
        Pair{"TwentyDigitExponentUnderflow", "-1e-99999999999999999999\n5\n", "-0\n5\n"},
        Pair{"OverTheLengthLimit", std::string(400, '9') + "\n", "1e39 1e39\n"}),
    pair_name);

TEST(HostileStreams, InputArrivingOneByteAtATime) {
    const std::string input = "  3\n30000 \n";
    for (const char* program : e2e::settings::programs) {
        SCOPED_TRACE(program);
        const auto at_once = e2e::run(program, input);
        e2e::Program slow(program);
        for (const char c : input) {
            slow.send(std::string_view(&c, 1));
            // The pause lets the program take each byte before the next arrives, so a number is
            // spread over several reads.
            std::this_thread::sleep_for(2ms);
        }
        // Input is still open, so the program must end on the bytes sent, not on end of input.
        e2e::expect_ended_like(slow, at_once);
    }
}

}  // namespace
