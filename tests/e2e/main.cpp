// The end-to-end tests' main: GoogleTest's, with one request of its own.
//
//     e2e_tests --export-cases=FILE
//
// writes every case of the tables (the *.WritesExactly tests) to FILE, one
// JSON object a line, and runs no program: the browser tests type the same
// dialogues into the page. Only this request makes an export run, and it
// says so, so that nothing in the environment can turn a test run into one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "checks.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    constexpr const char option[] = "--export-cases=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, sizeof option - 1) == 0) {
            e2e::export_file() = argv[i] + sizeof option - 1;
        } else {
            std::fprintf(stderr, "e2e_tests: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const char* file = e2e::export_file();
    if (file == nullptr) {
        return RUN_ALL_TESTS();
    }

    std::ofstream(file, std::ios::trunc);  // begins the file anew
    GTEST_FLAG_SET(filter, "*.WritesExactly/*");
    const int status = RUN_ALL_TESTS();
    const int exported = testing::UnitTest::GetInstance()->skipped_test_count();
    std::printf("An export run: %d cases of the tables written to %s; no program was run.\n", exported, file);
    return status != 0 || exported == 0 ? 1 : 0;
}
