// What happens when a program's output cannot be written, for every program.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "checks.hpp"
#include "settings.hpp"
#include "write_calls.hpp"

namespace {

using e2e::Output;
using e2e::Program;

class UnwritableOutput : public testing::TestWithParam<std::tuple<const char*, Output>> {};

// The dialogue goes on to its end, then says on standard error that the
// output was lost, and ends with status 1. Both the report (ended by line
// ends) and the remark (flushed only before the pause) count.
TEST_P(UnwritableOutput, IsReportedWithStatusOne) {
    const auto [name, output] = GetParam();
    if (output == Output::closed && e2e::closed_streams_hidden() != nullptr) {
        GTEST_SKIP() << e2e::closed_streams_hidden();
    }
    for (const char* input : {"3\n30000\n", "0\n30000\n"}) {
        SCOPED_TRACE(input);
        Program program(name, {.output = output});
        program.send(input);
        program.close_input();
        e2e::expect_failed_with(
            program, std::string(name) + ": Die Ausgabe konnte nicht geschrieben werden.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, UnwritableOutput,
                         testing::Combine(testing::ValuesIn(e2e::settings::programs),
                                          testing::Values(Output::closed, Output::full,
                                                          Output::broken_pipe)),
                         [](const testing::TestParamInfo<UnwritableOutput::ParamType>& param) {
                             return std::string(std::get<0>(param.param)) +
                                    e2e::name_of(std::get<1>(param.param));
                         });

// A failure that passes (a terminal that was away for a moment, a disk that
// was full): once a write has failed, nothing more is written, not even a
// line end, though later writes would succeed; the output ends where it
// failed, and the failure is reported as above. Each write call of the
// dialogue is made to fail in turn (strace makes the one call fail with
// EIO without making it), for the report and for the remark.
TEST(OutputThatFailsOnce, GetsNothingAfterTheFailedWrite) {
    if (const char* reason = e2e::strace_unusable()) {
        GTEST_SKIP() << reason;
    }
    for (const char* name : e2e::settings::programs) {
        for (const char* input : {"3\n30000\n", "0\n30000\n"}) {
            SCOPED_TRACE(std::string(name) + " " + input);
            Program traced(name, {.tracer = e2e::strace_command(e2e::write_trace_options())});
            traced.send(input);
            traced.close_input();
            ASSERT_TRUE(traced.wait_for_exit());
            // Only standard output is written in a run that succeeds: the
            // Nth write call is the Nth on standard output.
            const auto writes = e2e::write_calls(traced.error_output());
            std::string before;
            for (std::size_t n = 1; n <= writes.size(); ++n) {
                SCOPED_TRACE("write call " + std::to_string(n) + " fails");
                Program program(name, {.tracer = e2e::strace_command(
                                           {"-o", "/dev/null", "-e", "trace=write", "-e",
                                            "inject=write:error=EIO:when=" + std::to_string(n)})});
                program.send(input);
                program.close_input();
                e2e::expect_failed_with(
                    program,
                    std::string(name) + ": Die Ausgabe konnte nicht geschrieben werden.\n");
                EXPECT_EQ(program.read_all_output(), before);
                before += writes[n - 1].bytes;
            }
        }
    }
}

// Output that has no room yet, on a full non-blocking pipe, is not lost: the
// program waits until the reader makes room, and ends as on any pipe.
TEST(SlowOutput, FullNonBlockingPipeIsWaitedFor) {
    for (const char* name : e2e::settings::programs) {
        SCOPED_TRACE(name);
        const auto on_a_pipe = e2e::run(name, "3\n30000\n");
        Program program(name, {.output = Output::full_nonblocking_pipe});
        program.send("3\n30000\n");
        program.close_input();
        EXPECT_FALSE(program.wait_for_exit(e2e::a_while)) << "ended before its output went out";
        program.read_all_output();  // makes room
        e2e::expect_ended_like(program, on_a_pipe);
    }
}

}  // namespace
