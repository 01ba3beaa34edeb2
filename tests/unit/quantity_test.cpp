#include "quantity.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace rechner {
namespace {

std::uint32_t bits(Quantity q) { return std::bit_cast<std::uint32_t>(q); }

// Computed while the program runs, as the processor makes it, not folded by
// the compiler.
double divide(double a, double b) {
    volatile double dividend = a;
    return dividend / b;
}

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ToQuantity, RoundsOnceToNearestHalfwayToEven) {
    EXPECT_EQ(bits(to_quantity(1.0 + 0x1p-24)), bits(1.0F));  // halfway: to even
    EXPECT_EQ(bits(to_quantity(1.0 + 3 * 0x1p-24)), bits(1.0F + 0x1p-22F));
    EXPECT_EQ(bits(to_quantity(divide(5, 1e-30) * 100)), bits(5e32F));
    EXPECT_EQ(bits(to_quantity(1e39)), bits(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(bits(to_quantity(-1e-50)), bits(-0.0F));
}

// Whatever sign the processor gives the NaN of an invalid operation (x86:
// set, ARM: clear), the stored quantity has it set: every build writes the
// same "-NaN".
TEST(ToQuantity, NaNOfAnInvalidOperationIsNegative) {
    EXPECT_EQ(bits(to_quantity(divide(inf, inf))), 0xFFC00000U);
    EXPECT_EQ(bits(to_quantity(divide(-inf, inf) * 100)), 0xFFC00000U);
    EXPECT_EQ(bits(to_quantity(std::numeric_limits<double>::quiet_NaN())), 0xFFC00000U);
}

}  // namespace
}  // namespace rechner
