# Compiler settings shared by the project and by the end-to-end test harness,
# which a cross build builds as a project of its own for the build machine.

option(RECHNER_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# For every target of the project. The arithmetic is exact to the last bit,
# so floating-point contraction stays off and nothing like -ffast-math is
# ever used.
function(rechner_target_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wconversion -Wshadow
        -ffp-contract=off
        $<$<BOOL:${RECHNER_WARNINGS_AS_ERRORS}>:-Werror>
    )
endfunction()

# For test programs. GCC 12 reports a false -Wrestrict inside libstdc++'s
# string concatenation when optimising (GCC bug 105651); the tests
# concatenate strings freely.
function(rechner_test_defaults target)
    rechner_target_defaults(${target})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()
