// When the programs flush their output, seen in their write calls: at each
// line end, at the start of each number read while the input is good, and
// before the final pause, what was collected goes out in one write; a text
// or a number alone never goes out by itself. (The bytes that arrive are
// the same either way: the tables of cases cannot tell.) Natively and under
// QEMU, where strace sees the programs' own write calls (write_calls.hpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks.hpp"
#include "write_calls.hpp"

namespace {

using namespace std::string_literals;

struct Dialogue {
    const char* name;
    const char* program;
    const char* input;
    std::vector<std::string> writes;  // each write call's bytes, in order
};

void PrintTo(const Dialogue& d, std::ostream* os) { *os << d.name; }

const std::string rule = "--------------------------------\n";

const std::string children = "\nGeben Sie die Anzahl der Kinder ein:\t";
const std::string income = "\nGeben Sie Ihr Einkommen ein:\t";
const std::string no_children =
    "\n\nWenn Sie keine Kinder haben,\ndann erhalten Sie auch kein Kindergeld!!!";
const std::string order_value = "\nGeben Sie den Bestellwert ein:\t";
const std::string kilometres = "\nGeben Sie die gefahrenen Kilometer ein:\t";
const std::string litres = "\nWieviel Liter Benzin haben Sie verbraucht?\t";
const std::string not_driven = "\n\nSehr witzig - Sie sind gar nicht gefahren?!";

class FlushPoints : public testing::TestWithParam<Dialogue> {};

TEST_P(FlushPoints, AreLineEndsGoodReadsAndThePause) {
    if (const char* reason = e2e::strace_unusable()) {
        GTEST_SKIP() << reason;
    }
    const Dialogue& d = GetParam();
    e2e::Program program(d.program, {.tracer = e2e::strace_command(e2e::write_trace_options())});
    program.send(d.input);
    program.close_input();
    ASSERT_TRUE(program.wait_for_exit()) << "still waiting";
    ASSERT_EQ(program.exit_status(), 0);
    std::string output;
    std::vector<std::string> writes;
    for (const auto& call : e2e::write_calls(program.error_output())) {
        EXPECT_EQ(call.fd, 1) << call.bytes;
        writes.push_back(call.bytes);
        output += call.bytes;
    }
    EXPECT_EQ(writes, d.writes);
    EXPECT_EQ(program.read_all_output(), output);
}

INSTANTIATE_TEST_SUITE_P(
    , FlushPoints,
    testing::Values(
        // Each prompt before its read, each line of the report at its line
        // end; the rule line's two line ends are two writes.
        Dialogue{"KindergeldReport",
                 "kindergeld",
                 "3\n30000\n",
                 {children, income, "\n\nEinkommen:\t\t30000\nKinderanzahl:\t\t3\n", rule, "\n",
                  "Kindergeld:\t\t420\n"}},
        // The remark, which has no line end, before the pause.
        Dialogue{"KindergeldRemark", "kindergeld", "0\n30000\n", {children, income, no_children}},
        // A failed read flushes nothing: the next prompt goes out with what
        // follows it, here the remark.
        Dialogue{"KindergeldFailedRead", "kindergeld", "x\n", {children, income + no_children}},
        // Neither does a read after input that ended right after a number:
        // the second prompt goes out with the report's first line.
        Dialogue{"KindergeldInputEndedAfterNumber",
                 "kindergeld",
                 "3",
                 {children, income + "\n\nEinkommen:\t\t0\nKinderanzahl:\t\t3\n", rule, "\n",
                  "Kindergeld:\t\t420\n"}},
        Dialogue{"PortoReport",
                 "porto",
                 "150\n",
                 {order_value, "\n\nBestellwert:\t\t150\nPorto:\t\t\t  3\n", rule, "\n",
                  "Rechnungsbetrag:\t153\n"}},
        Dialogue{"VerbrauchReport",
                 "verbrauch",
                 "100\n7\n",
                 {kilometres, litres,
                  "\n\nZuruechgelegte Kilometer:\t\t100\nBenzinverbrauch in Litern:\t\t7\n", rule,
                  "\n", "Durchschnittlicher Verbrauch auf 100 km:\t7\n"}},
        Dialogue{"VerbrauchRemark", "verbrauch", "0\n7\n", {kilometres, litres, not_driven}}),
    [](const testing::TestParamInfo<Dialogue>& d) { return std::string(d.param.name); });

}  // namespace
