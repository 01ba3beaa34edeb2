// The number writer as it was before it became portable: the same
// algorithm in unsigned __int128 arithmetic, which only 64-bit targets
// have. Kept as the reference that format_exhaustive.cpp compares the
// portable writer with.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "number_format.hpp"

// Exact decimal rounding of a float, without tables: a finite float is
// m * 2^e with m < 2^24, and the six significant digits of its value are
// round(m * 2^e * 10^(5 - X)), where X is the decimal exponent. That number
// is formed in 128-bit integer arithmetic (for the tiniest values as a
// product of up to 152 bits in two parts), so the rounding sees the exact
// value and can send exact halves to the even digit.

namespace rechner {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;  // GCC and Clang on 64-bit targets

constexpr u64 million = 1'000'000;

char* copy(const char* text, std::size_t length, char* out) noexcept {
    std::memcpy(out, text, length);
    return out + length;
}

u128 power(u64 base, int exponent) noexcept {
    u128 result = 1;
    while (exponent-- > 0) {
        result *= base;
    }
    return result;
}

// A quotient cut towards zero, and whether rounding it to nearest (halves
// to even) adds one.
struct Scaled {
    u64 truncated;
    bool round_up;
};

Scaled round_division(u128 numerator, u128 denominator) noexcept {
    const auto truncated = static_cast<u64>(numerator / denominator);
    const u128 twice_remainder = (numerator % denominator) * 2;
    const bool up =
        twice_remainder > denominator || (twice_remainder == denominator && (truncated & 1) != 0);
    return {truncated, up};
}

// m * f / 2^shift for m < 2^24, f < 2^128, shift > 0: the product may need
// up to 152 bits, so it is kept as hi * 2^64 + lo.
Scaled round_shifted_product(u64 m, u128 f, int shift) noexcept {
    const u128 low_part = static_cast<u128>(m) * static_cast<u64>(f);
    const u128 high_part = static_cast<u128>(m) * static_cast<u64>(f >> 64);
    const auto lo = static_cast<u64>(low_part);
    const u128 hi = high_part + (low_part >> 64);

    u128 truncated;
    bool above_half;
    bool exactly_half;
    if (shift < 64) {
        truncated = (hi << (64 - shift)) | (lo >> shift);
        const u64 rest = lo & ((u64{1} << shift) - 1);
        const u64 half = u64{1} << (shift - 1);
        above_half = rest > half;
        exactly_half = rest == half;
    } else if (shift == 64) {
        truncated = hi;
        above_half = lo > (u64{1} << 63);
        exactly_half = lo == (u64{1} << 63);
    } else {
        const int s = shift - 64;  // below 128: the value has fewer bits
        truncated = hi >> s;
        const u128 rest = hi & ((u128{1} << s) - 1);
        const u128 half = u128{1} << (s - 1);
        above_half = rest > half || (rest == half && lo != 0);
        exactly_half = rest == half && lo == 0;
    }
    const auto result = static_cast<u64>(truncated);
    return {result, above_half || (exactly_half && (result & 1) != 0)};
}

// m * 2^e * 10^(5 - x) for a finite, non-zero magnitude m * 2^e.
Scaled six_digits(u64 m, int e, int x) noexcept {
    const int k = 5 - x;
    if (k < 0) {
        // Only values of a million and more: m * 2^e stays below 2^128.
        return e >= 0 ? round_division(static_cast<u128>(m) << e, power(10, -k))
                      : round_division(m, power(10, -k) << -e);
    }
    // m * 10^k * 2^e = m * 5^k * 2^(k + e); k is at most 50, so 5^k < 2^117.
    const int shift = -(k + e);
    if (shift <= 0) {
        return {static_cast<u64>((static_cast<u128>(m) * power(5, k)) << -shift), false};
    }
    return round_shifted_product(m, power(5, k), shift);
}

// Writes the digits of n (1 to 6 of them, no leading zeros assumed) with
// their trailing zeros dropped; returns how many were written.
int significant_digits(u64 n, char* digits) noexcept {
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    int length = 6;
    while (length > 1 && digits[length - 1] == '0') {
        --length;
    }
    return length;
}

char* write_finite(double magnitude, char* out) noexcept {
    // magnitude = m * 2^e exactly, with m < 2^53 from the double's bits; a
    // widened float has at most 24 significant bits, so m shrinks to them.
    const auto bits = std::bit_cast<u64>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    u64 m = bits & ((u64{1} << 52) - 1);
    int e;
    if (biased == 0) {
        e = -1074;
    } else {
        m |= u64{1} << 52;
        e = biased - 1075;
    }
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;

    // Whole numbers below a million, the usual figures, are written as they
    // are: all their digits are significant ones.
    if (e >= 0 && e < 20 && (m << e) < million) {
        char digits[6];
        char* first = digits + sizeof digits;
        for (u64 n = m << e; n != 0; n /= 10) {
            *--first = static_cast<char>('0' + n % 10);
        }
        return copy(first, static_cast<std::size_t>(digits + sizeof digits - first), out);
    }

    // The decimal exponent is floor(log10(value)): from the binary exponent
    // of the leading bit it is known to within one (78913 / 2^18 is just
    // above log10(2)), and the scaled value tells which.
    const int binary_exponent = e + 63 - std::countl_zero(m);
    int x = (binary_exponent * 78913) >> 18;
    Scaled scaled = six_digits(m, e, x);
    if (scaled.truncated >= million) {
        ++x;
        scaled = six_digits(m, e, x);
    }
    u64 n = scaled.truncated + (scaled.round_up ? 1 : 0);
    if (n == million) {  // rounding carried into a new leading digit
        n = million / 10;
        ++x;
    }

    char digits[6];
    const int length = significant_digits(n, digits);

    if (x < -4 || x >= 6) {
        *out++ = digits[0];
        if (length > 1) {
            *out++ = '.';
            out = copy(digits + 1, static_cast<std::size_t>(length - 1), out);
        }
        *out++ = 'e';
        *out++ = x < 0 ? '-' : '+';
        const int exponent = x < 0 ? -x : x;
        *out++ = static_cast<char>('0' + exponent / 10);
        *out++ = static_cast<char>('0' + exponent % 10);
        return out;
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > x; --i) {
            *out++ = '0';
        }
        return copy(digits, static_cast<std::size_t>(length), out);
    }
    for (int i = 0; i <= x; ++i) {
        *out++ = i < length ? digits[i] : '0';
    }
    if (length > x + 1) {
        *out++ = '.';
        out = copy(digits + x + 1, static_cast<std::size_t>(length - x - 1), out);
    }
    return out;
}

}  // namespace

char* format_quantity_u128(Quantity q, char* out) noexcept {
    const double value = q;  // widening is exact
    if (std::signbit(value)) {
        *out++ = '-';
    }
    if (std::isnan(value)) {
        return copy("NaN", 3, out);
    }
    if (std::isinf(value)) {
        return copy("Infinity", 8, out);
    }
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    return write_finite(std::fabs(value), out);
}

}  // namespace rechner
