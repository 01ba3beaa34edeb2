// The one numeric type of the calculators.
#pragma once

#include <cmath>
#include <limits>

namespace rechner {

// Every number that is read, computed, stored or written is an IEEE 754
// single-precision value. Calculations widen their operands to double,
// and round once to single precision when the result is stored.
using Quantity = float;

// Stores the result of a calculation, carried in double precision: rounded
// once to single precision (to nearest, halfway cases to even, beyond the
// range to an infinity). The NaN of an invalid operation, such as an
// infinity divided by an infinity, is stored with its sign bit set, as x86
// processors make it; others (ARM) make it positive. So every processor
// writes the same "-NaN".
inline Quantity to_quantity(double result) noexcept {
    const auto q = static_cast<Quantity>(result);
    return std::isnan(q) ? std::copysign(std::numeric_limits<Quantity>::quiet_NaN(), -1.0F) : q;
}

}  // namespace rechner
