// The end-to-end tests' main: GoogleTest's, with the cases of the tables
// (table_cases.hpp) registered first. Without them it fails: it never
// passes with none of them run.

#include <gtest/gtest.h>

#include <cstdio>

#include "table_cases.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "e2e_tests: unknown argument %s\n", argv[1]);
        return 2;
    }
    if (!e2e::register_table_cases()) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
