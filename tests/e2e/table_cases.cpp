// Every case of the tables, run as a user or a script runs the program: the
// case's input on standard input, which then ends; exactly the case's
// output, errors and exit status. Where the case says how the final pause
// goes, the program runs once more with the input left open: it writes the
// whole output and then waits for one more line feed, which ends it, or
// it ends by itself.

#include "table_cases.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "checks.hpp"
#include "settings.hpp"

namespace e2e {

namespace {

struct TableCase {
    std::string program{};
    std::string name{};
    std::string input{};
    std::string output{};
    std::string errors{};
    int status = 0;
    std::string pause{};  // "waits", "ends" or empty
};

class TableCaseTest : public testing::Test {
public:
    explicit TableCaseTest(TableCase c) : case_(std::move(c)) {}

    void TestBody() override {
        {
            SCOPED_TRACE("with the input ended");
            const auto result = run(case_.program, case_.input);
            EXPECT_EQ(result.output, as_written(case_.output));
            EXPECT_EQ(result.errors, as_written(case_.errors));
            EXPECT_EQ(result.status, case_.status);
        }
        if (case_.pause.empty()) {
            return;
        }
        SCOPED_TRACE("with the input left open: the pause " + case_.pause);
        Program program(case_.program);
        program.send(case_.input);
        if (case_.pause == "waits") {
            expect_waiting_after(program, case_.output);
            program.send("\n");
        }
        expect_ended_after(program, case_.output, case_.errors, case_.status);
    }

private:
    TableCase case_;
};

std::optional<std::string> contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        return std::nullopt;
    }
    return text;
}

// Reads the case in `folder`; says why on standard error when it cannot.
std::optional<TableCase> read_case(const std::string& program,
                                   const std::filesystem::path& folder) {
    TableCase c{.program = program};
    std::string status;
    for (auto [file, into] : {std::pair{"name", &c.name},
                              {"input", &c.input},
                              {"output", &c.output},
                              {"errors", &c.errors},
                              {"status", &status},
                              {"pause", &c.pause}}) {
        auto text = contents(folder / file);
        if (!text) {
            std::fprintf(stderr, "e2e_tests: cannot read %s\n", (folder / file).c_str());
            return std::nullopt;
        }
        *into = std::move(*text);
    }
    const auto [end, error] =
        std::from_chars(status.data(), status.data() + status.size(), c.status);
    if (c.name.empty() || status.empty() || error != std::errc() ||
        end != status.data() + status.size() ||
        !(c.pause.empty() || c.pause == "waits" || c.pause == "ends")) {
        std::fprintf(stderr, "e2e_tests: %s holds no case as expand.sh writes one\n",
                     folder.c_str());
        return std::nullopt;
    }
    return c;
}

}  // namespace

bool register_table_cases() {
    for (const char* program : settings::programs) {
        const std::filesystem::path folder = std::filesystem::path(settings::cases) / program;
        int n = 1;
        for (; std::filesystem::exists(folder / std::to_string(n)); ++n) {
            auto c = read_case(program, folder / std::to_string(n));
            if (!c) {
                return false;
            }
            const std::string name = c->name;
            testing::RegisterTest(
                program, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                [c = std::move(*c)]() -> testing::Test* { return new TableCaseTest(c); });
        }
        if (n == 1) {
            std::fprintf(
                stderr, "e2e_tests: no case of %s in %s (expand.sh writes them from tests/cases)\n",
                program, folder.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace e2e
