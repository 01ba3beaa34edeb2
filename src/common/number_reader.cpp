#include "number_reader.hpp"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rechner {

namespace {

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};
constexpr int max_exact_power = 22;
constexpr std::uint64_t max_exact_integer = std::uint64_t{1} << 53;

// Whether an operation on doubles is rounded once, straight to double. The
// x87 unit of 32-bit x86 (FLT_EVAL_METHOD 2) computes in a wider format and
// rounds its result a second time when it is stored, and a value near a
// halfway point can then end up one unit off.
constexpr bool double_operations_round_once = FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1;

// The usual case: the digits, read as an integer w, are below 2^53, and
// the decimal exponent e is at most 22 in size. Then w and 10^|e| are exact
// doubles, and the one multiplication or division that combines them is
// rounded to nearest, halfway cases to even, as IEEE arithmetic does it:
// the result is the nearest double to the exact value (Clinger's fast path).
// Where operations are not rounded once, only whole numbers (e = 0), which
// need no operation, take this way. Returns false when the number is not
// of that kind.
bool convert_short(std::string_view text, double& value) noexcept {
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') {
        ++i;
    }
    std::uint64_t w = 0;
    int exponent = 0;  // of the last digit taken into w
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        if (w >= max_exact_integer / 10) {
            return false;  // too many significant digits for a quick answer
        }
        w = w * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (point) {
            --exponent;
        }
    }
    if (i < text.size()) {
        ++i;  // the exponent letter; an exponent always has digits here
        bool exponent_negative = false;
        // (The reader hands over only text whose exponent letter has digits
        // after it, which cppcheck cannot know.)
        // cppcheck-suppress containerOutOfBounds
        if (text[i] == '+' || text[i] == '-') {
            exponent_negative = text[i] == '-';
            ++i;
        }
        int written = 0;
        for (; i < text.size(); ++i) {
            written = written * 10 + (text[i] - '0');
            if (written > 2 * max_exact_power + 20) {
                return false;
            }
        }
        exponent += exponent_negative ? -written : written;
    }
    if (exponent < -max_exact_power || exponent > max_exact_power ||
        (exponent != 0 && !double_operations_round_once)) {
        return false;
    }
    value = static_cast<double>(w);
    value = exponent < 0 ? value / exact_powers_of_ten[-exponent]
                         : value * exact_powers_of_ten[exponent];
    if (negative) {
        value = -value;
    }
    return true;
}

}  // namespace

double decimal_to_double(std::string_view text) noexcept {
    double value;
    if (convert_short(text, value)) {
        return value;
    }
    // Long or extreme numbers: strtod rounds exactly (halfway cases to
    // even, beyond the range to an infinity, below it to a subnormal or a
    // zero of the right sign). It reads the decimal point of the C locale,
    // which is the one in force: nothing here calls setlocale.
    char copy[max_number_length + 1];
    const std::size_t length = text.size() < sizeof copy ? text.size() : sizeof copy - 1;
    std::memcpy(copy, text.data(), length);
    copy[length] = '\0';
    return std::strtod(copy, nullptr);
}

Quantity decimal_to_quantity(std::string_view text) noexcept {
    return static_cast<Quantity>(decimal_to_double(text));  // nearest float, halfway to even
}

}  // namespace rechner
