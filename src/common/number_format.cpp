#include "number_format.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

// Exact decimal rounding of a float, without tables and without integers
// wider than 64 bits: a finite float is m * 2^e with m < 2^24, and the six
// significant digits of its value are round(m * 2^e * 10^(5 - X)), where X
// is the decimal exponent. That number is formed in a small multi-word
// integer of 32-bit words (up to 140 bits for the tiniest values), so the
// rounding sees the exact value and can send exact halves to the even
// digit. The sign and the class of the value (zero, infinity, NaN) are read
// from the float's own bits, before anything widens it: some processors
// (RISC-V) and engines (WebAssembly) drop or change the sign of a NaN that
// is converted to double.

namespace rechner {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 million = 1'000'000;

char* copy(const char* text, std::size_t length, char* out) noexcept {
    std::memcpy(out, text, length);
    return out + length;
}

// A non-negative integer below 2^160, in 32-bit words, least significant
// first.
class Wide {
public:
    explicit Wide(u32 value) noexcept : words_{value} {}

    void multiply(u32 factor) noexcept {
        u64 carry = 0;
        for (u32& word : words_) {
            const u64 product = u64{word} * factor + carry;
            word = static_cast<u32>(product);
            carry = product >> 32;
        }
    }

    // Divides by `divisor` and returns the remainder.
    u32 divide(u32 divisor) noexcept {
        u64 remainder = 0;
        for (int i = size - 1; i >= 0; --i) {
            const u64 part = (remainder << 32) | words_[i];
            words_[i] = static_cast<u32>(part / divisor);
            remainder = part % divisor;
        }
        return static_cast<u32>(remainder);
    }

    // Multiplies by 2^shift; nothing may be shifted out.
    void shift_left(int shift) noexcept {
        const int whole = shift / 32;
        const int bits = shift % 32;
        for (int i = size - 1; i >= 0; --i) {
            const int from = i - whole;
            u32 word = from >= 0 ? words_[from] << bits : 0;
            if (bits != 0 && from >= 1) {
                word |= words_[from - 1] >> (32 - bits);
            }
            words_[i] = word;
        }
    }

    bool bit(int position) const noexcept {
        return position < 32 * size && ((words_[position / 32] >> (position % 32)) & 1) != 0;
    }

    // Whether any bit below `position` is set.
    bool any_below(int position) const noexcept {
        for (int i = 0; i < size && 32 * i < position; ++i) {
            const int bits = position - 32 * i;
            const u32 mask = bits >= 32 ? ~u32{0} : (u32{1} << bits) - 1;
            if ((words_[i] & mask) != 0) {
                return true;
            }
        }
        return false;
    }

    // The 64 bits from `position` up (all that is set from there).
    u64 bits_from(int position) const noexcept {
        const int first = position / 32;
        const int shift = position % 32;
        const u64 low = (u64{word(first + 1)} << 32 | word(first)) >> shift;
        return shift == 0 ? low : low | u64{word(first + 2)} << (64 - shift);
    }

private:
    static constexpr int size = 5;
    u32 word(int i) const noexcept { return i < size ? words_[i] : 0; }
    u32 words_[size];
};

// A scaled value cut towards zero, and whether rounding it to nearest
// (halves to even) adds one.
struct Scaled {
    u64 truncated;
    bool round_up;
};

Scaled rounded(u64 truncated, bool above_half, bool exactly_half) noexcept {
    return {truncated, above_half || (exactly_half && (truncated & 1) != 0)};
}

// 5^13, the largest power of five in 32 bits.
constexpr int max_power_of_five_step = 13;
constexpr u32 powers_of_five[max_power_of_five_step + 1] = {
    1,     5,      25,      125,     625,      3125,      15625,
    78125, 390625, 1953125, 9765625, 48828125, 244140625, 1220703125,
};

// m * 2^e * 10^(5 - x) for a finite, non-zero magnitude m * 2^e, m < 2^24.
Scaled six_digits(u32 m, int e, int x) noexcept {
    const int k = 5 - x;
    Wide n(m);
    if (k >= 0) {
        // m * 10^k * 2^e = m * 5^k * 2^(k + e); k is at most 50, so the
        // product stays below 2^24 * 5^50 < 2^141.
        for (int left = k; left > 0; left -= max_power_of_five_step) {
            n.multiply(
                powers_of_five[left < max_power_of_five_step ? left : max_power_of_five_step]);
        }
        const int shift = -(k + e);
        if (shift <= 0) {
            return {n.bits_from(0) << -shift, false};  // exact: a whole number
        }
        const bool half = n.bit(shift - 1);
        const bool beyond = n.any_below(shift - 1);
        return rounded(n.bits_from(shift), half && beyond, half && !beyond);
    }
    // Only values of a million and more: m * 2^e / 10^j with j = -k. The
    // bits below the binary point go first; then the divisions by ten, the
    // last of which leaves the digit that decides the rounding.
    bool rest = false;  // something non-zero was divided away
    if (e >= 0) {
        n.shift_left(e);  // below 2^128
    } else {
        rest = (m & ((u32{1} << -e) - 1)) != 0;  // m >= 10^6 / 2^-e: e > -5
        n = Wide(m >> -e);
    }
    for (int j = -k; j > 1; --j) {
        rest = n.divide(10) != 0 || rest;
    }
    const u32 digit = n.divide(10);
    return rounded(n.bits_from(0), digit > 5 || (digit == 5 && rest), digit == 5 && !rest);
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

// Writes the magnitude m * 2^e (m from 1 to 2^24 - 1).
char* write_finite(u32 m, int e, char* out) noexcept {
    const int zeros = std::countr_zero(m);
    // (From 0 to 31, m being no 0; cppcheck takes the int for any int.)
    // cppcheck-suppress shiftNegative
    m >>= zeros;
    e += zeros;

    // Whole numbers below a million, the usual figures, are written as they
    // are: all their digits are significant ones.
    if (e >= 0 && e < 20 && (u64{m} << e) < million) {
        char digits[6];
        char* first = digits + sizeof digits;
        for (u64 n = u64{m} << e; n != 0; n /= 10) {
            *--first = static_cast<char>('0' + n % 10);
        }
        return copy(first, static_cast<std::size_t>(digits + sizeof digits - first), out);
    }

    // The decimal exponent is floor(log10(value)): from the binary exponent
    // of the leading bit it is known to within one (78913 / 2^18 is just
    // above log10(2)), and the scaled value tells which.
    const int binary_exponent = e + 31 - std::countl_zero(m);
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

char* format_quantity(Quantity q, char* out) noexcept {
    const auto bits = std::bit_cast<u32>(q);
    const u32 biased_exponent = (bits >> 23) & 0xFF;
    const u32 fraction = bits & 0x7FFFFF;
    if ((bits >> 31) != 0) {
        *out++ = '-';
    }
    if (biased_exponent == 0xFF) {
        return fraction != 0 ? copy("NaN", 3, out) : copy("Infinity", 8, out);
    }
    if (biased_exponent == 0) {
        if (fraction == 0) {
            *out++ = '0';
            return out;
        }
        return write_finite(fraction, -149, out);  // subnormal
    }
    return write_finite(fraction | u32{1} << 23, static_cast<int>(biased_exponent) - 150, out);
}

}  // namespace rechner
