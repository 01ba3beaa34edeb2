#include "number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace rechner {

namespace {

char* copy(const char* text, std::size_t length, char* out) noexcept {
    std::memcpy(out, text, length);
    return out + length;
}

}  // namespace

char* format_quantity(Quantity q, char* out) noexcept {
    const double value = q;  // widening is exact
    if (std::isnan(value) || std::isinf(value)) {
        if (std::signbit(value)) {
            *out++ = '-';
        }
        return std::isnan(value) ? copy("NaN", 3, out) : copy("Infinity", 8, out);
    }
    // to_chars rounds the exact binary value to the requested number of
    // significant digits, halfway cases to even, and picks the fixed or
    // scientific form by the same rule as "%g"; it never consults the locale.
    return std::to_chars(out, out + max_quantity_chars, value, std::chars_format::general, 6)
        .ptr;
}

}  // namespace rechner
