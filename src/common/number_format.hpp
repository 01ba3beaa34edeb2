// Number writing: a quantity in the general format with six significant
// digits, as printf's "%.6g" would write it in the C locale, except that a
// NaN is written "NaN" and an infinity "Infinity" (each with "-" when the
// sign bit is set).
#pragma once

#include <cstddef>

#include "quantity.hpp"

namespace rechner {

// Room that format_quantity needs at most: "-1.23457e+38" is 12 characters.
inline constexpr std::size_t max_quantity_chars = 16;

// Writes q into out (which holds at least max_quantity_chars characters,
// no terminating NUL is written) and returns the end of what it wrote.
//
// The value is rounded exactly to six significant decimal digits, halfway
// cases to the even digit; trailing zeros and a bare decimal point are
// dropped; the scientific form ("1.23457e+06", "1e-05") is used when the
// decimal exponent X of the rounded value is below -4 or 6 and above.
char* format_quantity(Quantity q, char* out) noexcept;

}  // namespace rechner
