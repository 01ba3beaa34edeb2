#include "number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace rechner {
namespace {

std::string format(Quantity q) {
    char buffer[max_quantity_chars];
    return {buffer, format_quantity(q, buffer)};
}

struct Written {
    Quantity value;
    const char* text;
};

void expect_all(std::initializer_list<Written> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.value), c.text) << "bits " << std::bit_cast<std::uint32_t>(c.value);
    }
}

TEST(NumberFormat, FixedForm) {
    expect_all({
        {30000.0F, "30000"},
        {420.0F, "420"},
        {5.5F, "5.5"},
        {0.1F, "0.1"},  // stored as 0.100000001490116...
        {999999.0F, "999999"},
        {123456.7F, "123457"},  // stored as 123456.703125
        {-14.5F, "-14.5"},
        {0.0001F, "0.0001"},
        {0.000123456F, "0.000123456"},
        {7.89675F, "7.89675"},
        {100.0F, "100"},
        {1.0F / 3.0F, "0.333333"},
    });
}

TEST(NumberFormat, ScientificForm) {
    expect_all({
        {999999.5F, "1e+06"},  // rounding carries into a new leading digit
        {1234567.0F, "1.23457e+06"},
        {0.00001F, "1e-05"},
        {0.0000123F, "1.23e-05"},
        {5e32F, "5e+32"},
        {1e-30F, "1e-30"},
        {-2.5e10F, "-2.5e+10"},
    });
}

TEST(NumberFormat, RoundToEven) {
    // Each value is exactly halfway between two six-digit decimals.
    expect_all({
        {1234565.0F, "1.23456e+06"},
        {1234575.0F, "1.23458e+06"},
        {1000005.0F, "1e+06"},
        {12345.25F, "12345.2"},
        {12345.75F, "12345.8"},
        {-12345.25F, "-12345.2"},
    });
}

TEST(NumberFormat, MinMax) {
    expect_all({
        {std::numeric_limits<float>::max(), "3.40282e+38"},
        {std::numeric_limits<float>::lowest(), "-3.40282e+38"},
        {std::numeric_limits<float>::min(), "1.17549e-38"},
        {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
    });
}

// The sign of a NaN is the sign bit of the float itself, on every processor
// (RISC-V makes every NaN positive when it widens it to double).
TEST(NumberFormat, ZeroInfinityNaN) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    auto from_bits = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
    expect_all({
        {0.0F, "0"},
        {-0.0F, "-0"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {from_bits(0x7FC00000U), "NaN"},
        {from_bits(0xFFC00000U), "-NaN"},  // what x86 makes of inf/inf
        {from_bits(0x7F800001U), "NaN"},   // signalling, any payload
        {from_bits(0xFF800001U), "-NaN"},
        {from_bits(0xFFFFFFFFU), "-NaN"},
        {from_bits(0x7FFFFFFFU), "NaN"},
    });
}

// The C library's printf rounds exactly as well (glibc's on Linux; on
// Windows mingw-w64's own, which its stdio.h puts in place of the Windows
// runtime's in C++; wasi-libc's under WASI); the two must agree on every
// finite float. A sample of bit patterns, plus the neighbourhood of every power of
// ten, where the form and the number of digits change.
TEST(NumberFormat, AgreesWithPrintfOnFiniteValues) {
    auto check = [](std::uint32_t bits) {
        const float q = std::bit_cast<float>(bits);
        if (!std::isfinite(q)) {
            return;
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(q));
        ASSERT_EQ(format(q), expected) << "bits " << bits;
    };
    std::mt19937 random(20261215);
    for (int i = 0; i < 300'000; ++i) {
        check(static_cast<std::uint32_t>(random()));
    }
    for (int exponent = -45; exponent <= 38; ++exponent) {
        const auto around =
            std::bit_cast<std::uint32_t>(std::pow(10.0F, static_cast<float>(exponent)));
        for (std::uint32_t bits = around - 64; bits != around + 64; ++bits) {
            check(bits);
            check(bits | 0x80000000U);
        }
    }
}

}  // namespace
}  // namespace rechner
