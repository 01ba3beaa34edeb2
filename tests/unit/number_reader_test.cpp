#include "number_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace rechner {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// Input from a string; counts how far it has been read.
struct StringSource {
    std::string_view input;
    std::size_t taken = 0;
    int get() noexcept {
        return taken < input.size() ? static_cast<unsigned char>(input[taken++]) : EOF;
    }
};

using Read = std::optional<float>;  // nothing: the read fails
constexpr Read fails = std::nullopt;

struct Case {
    const char* name;
    std::string input;
    std::vector<Read> reads;
    std::string pending;  // look-ahead store after the reads
    std::string left;     // what a later reader of the source still sees
    bool end_seen = false;
};

std::string bits(float f) { return std::to_string(std::bit_cast<std::uint32_t>(f)); }

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    NumberReader reader{StringSource{c.input}};
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        constexpr float untouched = 12345.0F;
        float q = untouched;
        const bool stored = reader.read(q);
        ASSERT_EQ(stored, c.reads[i].has_value()) << "read " << i;
        // Compared by bit pattern: negative zero must stay negative.
        EXPECT_EQ(bits(q), bits(c.reads[i].value_or(untouched))) << "read " << i;
    }
    EXPECT_EQ(reader.pending(), c.pending);
    EXPECT_EQ(c.input.substr(reader.source().taken), c.left);
    EXPECT_EQ(reader.end_seen(), c.end_seen);
}

void run_all(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        run(c);
    }
}

TEST(NumberReader, Dialogue) {
    run_all({
        {"one number a line", "3\n30000\n", {3, 30000}, "\n", ""},
        {"blanks and blank lines first", " \n\t\n  42\n", {42}, "\n", ""},
        {"every kind of white space", "\t\n\v\f\r 7\r\n", {7}, "\r", "\n"},
        {"two numbers on one line", "3 30000\n", {3, 30000}, "\n", ""},
        {"blank after the last number", "30000 \n", {30000}, " ", "\n"},
        {"last number without line feed", "5", {5, fails}, "", "", true},
        {"empty input", "", {fails, fails}, "", "", true},
        {"only white space", " \n \n", {fails}, "", "", true},
        {"later input is not touched", "1\n2\n3\n", {1}, "\n", "2\n3\n"},
    });
}

TEST(NumberReader, AcceptedForms) {
    run_all({
        {"plus and point", "+.5\n", {0.5F}, "\n", ""},
        {"point first", ".5\n", {0.5F}, "\n", ""},
        {"point last", "5.\n", {5}, "\n", ""},
        {"leading zeros", "007\n", {7}, "\n", ""},
        {"exponent", "1e3\n", {1000}, "\n", ""},
        {"exponent with sign, capital", "1E+3\n", {1000}, "\n", ""},
        {"negative exponent", "2.5e-1\n", {0.25F}, "\n", ""},
        {"negative", "-14.5\n", {-14.5F}, "\n", ""},
        {"negative zero", "-0\n", {-0.0F}, "\n", ""},
        {"second point starts the next number", "1.5.3\n", {1.5F, 0.3F}, "\n", ""},
        {"sign starts the next number", "3-4\n", {3, -4}, "\n", ""},
        {"second exponent letter", "1e5e5\n", {1e5F, fails}, "e", "5\n"},
    });
}

TEST(NumberReader, Failures) {
    run_all({
        {"letters after digits", "12abc\n", {12, fails, fails}, "a", "bc\n"},
        {"letters first", "abc\n", {fails, fails}, "a", "bc\n"},
        {"lone minus", "-\n5\n", {fails, fails}, "-\n", "5\n"},
        {"lone point", ".\n", {fails}, ".\n", ""},
        {"sign and point", "+.x", {fails}, "+.x", ""},
        {"sign at the end of the input", "-", {fails}, "-", "", true},
        {"decimal comma", "19,95\n", {19, fails}, ",", "95\n"},
        {"hexadecimal", "0x1A\n", {0, fails}, "x", "1A\n"},
        {"inf is no number", "inf\n", {fails}, "i", "nf\n"},
        {"nan is no number", "nan\n", {fails}, "n", "an\n"},
        {"NUL byte",
         std::string("\0"
                     "5",
                     2),
         {fails},
         std::string(1, '\0'),
         "5"},
        {"no-break space is no blank",
         "\xa0"
         "5",
         {fails},
         "\xa0",
         "5"},
    });
}

TEST(NumberReader, ExponentWithoutDigits) {
    run_all({
        {"letter at line end", "2e\n", {2, fails}, "e\n", ""},
        {"letter and sign", "2e+\n", {2, fails}, "e+\n", ""},
        {"letter and sign, then text", "2e+x", {2, fails}, "e+x", ""},
        {"letter at end of input", "2e", {2, fails}, "e", "", true},
    });
}

TEST(NumberReader, Conversion) {
    run_all({
        {"halfway after rounding to double goes to even",
         "1.0000000596046447753906251\n",
         {1},
         "\n",
         ""},
        {"just above the float halfway point", "1.00000006\n", {1.00000012F}, "\n", ""},
        {"float overflow", "1e39\n", {inf}, "\n", ""},
        {"negative float overflow", "-1e39\n", {-inf}, "\n", ""},
        {"halfway to 2^128 rounds to infinity", "3.4028235677973366e38\n", {inf}, "\n", ""},
        {"largest float", "3.40282346e38\n", {std::numeric_limits<float>::max()}, "\n", ""},
        {"underflow to zero", "1e-50\n", {0}, "\n", ""},
        {"negative underflow", "-1e-50\n", {-0.0F}, "\n", ""},
        {"smallest subnormal", "1.4e-45\n", {std::numeric_limits<float>::denorm_min()}, "\n", ""},
        {"below half the smallest subnormal", "7e-46\n", {0}, "\n", ""},
        {"double overflow", "1e400\n", {inf}, "\n", ""},
        {"double underflow", "-1e-400\n", {-0.0F}, "\n", ""},
        {"twenty exponent digits",
         "1e99999999999999999999 -1e-99999999999999999999 0e99999999999999999999\n",
         {inf, -0.0F, 0},
         "\n",
         ""},
    });
}

TEST(NumberReader, LengthLimit) {
    const std::string nines(400, '9');
    const std::string max_digits(349, '1');
    // "1" and 346 zeros, then an exponent letter and sign as the 348th and
    // 349th character: they go back, the digit after them stays unread.
    const std::string cut_exponent = "1" + std::string(346, '0') + "e+5\n";
    run_all({
        {"400 nines make two numbers", nines + "\n", {inf, inf}, "\n", ""},
        {"349 digits and the end of input", max_digits, {inf}, "", "", true},
        {"349 digits and a line feed", max_digits + "\n", {inf}, "\n", ""},
        {"exponent letter cut off", cut_exponent, {inf, fails}, "e+5", "\n"},
        {"long number of zeros", std::string(340, '0') + "1.5\n", {1.5F}, "\n", ""},
    });

    NumberReader reader{StringSource{nines}};
    float q = 0;
    ASSERT_TRUE(reader.read(q));
    EXPECT_EQ(reader.source().taken, 350U);  // the 350th nine is in the store
    EXPECT_EQ(reader.pending(), "9");
}

TEST(NumberReader, FailedStateIsFinal) {
    NumberReader reader{StringSource{"x 1 2"}};
    float q = 7;
    EXPECT_FALSE(reader.read(q));
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.good());
    EXPECT_FALSE(reader.read(q));
    EXPECT_EQ(q, 7);
    EXPECT_EQ(reader.source().taken, 1U);  // later reads take nothing
}

// Input from a string whose end is a read error, not the end of the input.
struct FailingSource {
    std::string_view input;
    std::size_t taken = 0;
    int get() noexcept {
        return taken < input.size() ? static_cast<unsigned char>(input[taken++]) : EOF;
    }
    bool read_failed() const noexcept { return taken == input.size(); }
};

// A number that a read error cuts off may go on beyond it: its read fails,
// and so does every later one. A number that ends before the error counts.
TEST(NumberReader, ReadErrorCutsOffNoNumber) {
    const struct {
        const char* input;
        std::vector<Read> reads;
    } cases[] = {
        {"300", {fails, fails}}, {"  -2.5e", {fails}}, {"12 3", {12, fails, fails}},
        {"12\n", {12, fails}},   {" \n", {fails}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        NumberReader reader{FailingSource{c.input}};
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            constexpr float untouched = 12345.0F;
            float q = untouched;
            ASSERT_EQ(reader.read(q), c.reads[i].has_value()) << "read " << i;
            EXPECT_EQ(q, c.reads[i].value_or(untouched)) << "read " << i;
        }
        EXPECT_TRUE(reader.failed());
        EXPECT_TRUE(reader.end_seen());
    }
}

std::size_t non_blank_at(std::string_view text) {
    const auto* first = reinterpret_cast<const unsigned char*>(text.data());
    return static_cast<std::size_t>(first_non_blank(first, first + text.size()) - first);
}

// Runs of every kind of white space, shorter and longer than the blocks
// that are checked at once, with the first other character at every place
// (and another one after it); and every byte value, in a block and in the
// characters after the last block.
TEST(FirstNonBlank, FindsTheFirstOtherCharacter) {
    const std::string_view blanks = " \t\n\v\f\r";
    std::string others;
    for (int c = 0; c < 256; ++c) {
        if (!is_blank(c)) {
            others += static_cast<char>(c);
        }
    }
    for (std::size_t length = 0; length <= 3 * 64 + 3; ++length) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i) {
            text[i] = blanks[(i + length) % blanks.size()];
        }
        ASSERT_EQ(non_blank_at(text), length) << "all " << length << " blank";
        for (std::size_t at = 0; at < length; ++at) {
            std::string with_other = text;
            with_other[at] = others[(at * 7 + length) % others.size()];
            with_other[length - 1] = 'x';
            ASSERT_EQ(non_blank_at(with_other), at) << "length " << length;
        }
    }
    for (const std::size_t at : {3U, 70U, 130U}) {
        for (int c = 0; c < 256; ++c) {
            std::string text(131, ' ');
            text[at] = static_cast<char>(c);
            EXPECT_EQ(non_blank_at(text), is_blank(c) ? text.size() : at) << "byte " << c;
        }
    }
}

// Writes text into the file at path; false when it could not.
bool write_file(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Reopens the file at path on standard input, with a buffer of `size`
// bytes; takes white space in bulk or character by character, and returns
// the character after it and the rest of the input, read with getc.
struct AfterBlanks {
    int first;
    std::string rest;
};
std::optional<AfterBlanks> after_blanks(const char* path, std::size_t size, bool in_bulk) {
    static char buffer[4096];
    if (std::freopen(path, "r", stdin) == nullptr ||
        std::setvbuf(stdin, buffer, _IOFBF, size) != 0) {
        return std::nullopt;
    }
    AfterBlanks after{};
    if (in_bulk) {
        after.first = platform::skip_input_blanks();
    } else {
        after.first = platform::next_input_char();
        while (is_blank(after.first)) {
            after.first = platform::next_input_char();
        }
    }
    for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
        after.rest += static_cast<char>(c);
    }
    return after;
}

// Passing white space over in standard input's buffer returns what taking
// the characters one by one returns, and leaves the stream where that
// leaves it, with buffers of every size, in the system's text mode (on
// Windows: CR LF read as a line feed, the byte 1A ending the input).
TEST(SkipInputBlanks, LeavesStandardInputAsCharacterByCharacter) {
    const char* const path = "skip_input_blanks_test.txt";
    struct Removal {
        const char* path;
        ~Removal() { std::remove(path); }
    } const removal{path};
    const std::string long_run = std::string(5000, ' ') + std::string(70, '\n') + "\t\v\f";
    const std::string inputs[] = {
        "",
        "  \n",
        "7",
        "  \t 42 rest\n",
        long_run + "5\n6",
        long_run + "\r\n\r\n 3\r\n",
        "\r\n\r\n\r\n",
        "\r \r\r\n\rx",
        "  \x1a 9",
        long_run + "\xff" + long_run,
        long_run,
    };
    for (const auto& input : inputs) {
        if (!write_file(path, input)) {
            GTEST_SKIP() << "no file can be written here";
        }
        for (const std::size_t size : {2U, 7U, 64U, 4096U}) {
            SCOPED_TRACE(testing::Message()
                         << "input of " << input.size() << " bytes starting "
                         << testing::PrintToString(input.substr(0, 12)) << ", buffer of " << size);
            const auto one_by_one = after_blanks(path, size, false);
            const auto in_bulk = after_blanks(path, size, true);
            ASSERT_TRUE(one_by_one && in_bulk);
            EXPECT_EQ(in_bulk->first, one_by_one->first);
            EXPECT_EQ(in_bulk->rest, one_by_one->rest);
        }
    }
}

TEST(DecimalToQuantity, OutOfDoubleRange) {
    struct {
        const char* text;
        float value;
    } const cases[] = {
        {"0.0001e313", inf},                              // 1e309
        {"-0.0001e313", -inf},      {"0.0001e312", inf},  // 1e308: a double, but no float
        {"10000e-328", 0.0F},                             // 1e-324
        {"-10000e-328", -0.0F},     {"+1e400", inf},
        {"123456789e-99999", 0.0F}, {"0.000000000000000000001e+99999", inf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bits(decimal_to_quantity(c.text)), bits(c.value)) << c.text;
    }
}

// Reads text both ways, to a double and to a float, and expects what the C
// library's strtod makes of it: glibc's on Linux; on Windows mingw-w64's
// own, which its headers put in place of the Windows C runtime's; under
// WASI wasi-libc's, from musl. Each rounds exactly. Every number that the
// quick conversion does not take, the reader hands to that same strtod: for
// those, strtod is compared with itself, and only the way there is checked.
// What is checked against strtod on every platform is the quick conversion.
// (strtod's own results are held to the values written out in the cases
// above.)
void expect_as_strtod(const std::string& text) {
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(decimal_to_double(text)),
              std::bit_cast<std::uint64_t>(expected))
        << text;
    ASSERT_EQ(bits(decimal_to_quantity(text)), bits(static_cast<float>(expected))) << text;
}

// The quick conversion of short numbers must agree with strtod on every
// number it takes, and the numbers around its limits.
TEST(DecimalToQuantity, AgreesWithStrtod) {
    std::mt19937 random(4711);
    const auto check = expect_as_strtod;
    for (int i = 0; i < 200'000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const auto digits = 1 + random() % 18;
        const auto point = random() % (digits + 1);
        for (std::size_t d = 0; d < digits; ++d) {
            if (d == point) {
                text += '.';
            }
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 2 == 0) {
            text += "e" + std::to_string(static_cast<int>(random() % 70) - 35);
        }
        check(text);
    }
    for (const char* text : {"9007199254740993", "9007199254740992", "900719925474099.3", "1e22",
                             "1e23", "4.5e-22", "4.5e-23", "123456789012345678e-5"}) {
        check(text);
    }
}

using u64 = std::uint64_t;

// The first 64 bits of a positive value, from its leading one, and whether
// any bit after them is set.
struct LeadingBits {
    u64 bits;
    bool more;
};

// w * f, for w and f below 2^53, from a product of 32-bit halves.
LeadingBits product_bits(u64 w, u64 f) {
    constexpr u64 half = 0xFFFFFFFF;
    const u64 low_low = (w & half) * (f & half);
    const u64 low_high = (w & half) * (f >> 32);
    const u64 high_low = (w >> 32) * (f & half);
    const u64 middle = (low_low >> 32) + (low_high & half) + (high_low & half);
    const u64 lo = (middle << 32) | (low_low & half);
    const u64 hi = (w >> 32) * (f >> 32) + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
    if (hi == 0) {
        return {lo << std::countl_zero(lo), false};
    }
    const int shift = std::countl_zero(hi);
    return {shift == 0 ? hi : hi << shift | lo >> (64 - shift), (lo << shift) != 0};
}

// w / d, for d below 2^62, by long division.
LeadingBits quotient_bits(u64 w, u64 d) {
    u64 bits = w / d;
    u64 remainder = w % d;
    for (int have = bits == 0 ? 0 : 64 - std::countl_zero(bits); have < 64;) {
        remainder <<= 1;
        const bool one = remainder >= d;
        remainder -= one ? d : 0;
        bits = bits << 1 | (one ? 1 : 0);
        have += bits != 0 ? 1 : 0;
    }
    return {bits, remainder != 0};
}

// Whether the value lies within about 2^-64 of its size from a point
// halfway between two doubles: the eleven bits after the 53 that a double
// keeps are 10000000000 or 01111111111. Only the rounding of the exact
// value tells which double is the nearest; a processor that rounds to a
// wider format first (x87: 64 bits) gets many of them wrong.
bool near_double_halfway(LeadingBits x) {
    const u64 after = x.bits & 0x7FF;
    return after == 0x400 || after == 0x3FF;
}

// Numbers of the kind that the quick conversion takes (at most 2^53 as an
// integer, a power of ten up to 10^22), chosen near halfway points between
// two doubles: products and quotients. (A quotient by 5^e for e below 5
// never comes that near: its binary fraction repeats too soon.)
TEST(DecimalToQuantity, NearDoubleHalfwayPointsAsStrtod) {
    std::mt19937_64 random(20261215);
    int checked = 0;
    u64 five_to_the = 1;
    for (int e = 1; e <= 22; ++e) {
        five_to_the *= 5;  // w * 10^e = w * 5^e * 2^e
        for (const bool divide : {false, true}) {
            for (int tries = 0, found = 0; tries < 40'000 && found < 20 && (!divide || e >= 5);
                 ++tries) {
                const int length = 1 + static_cast<int>(random() % 53);
                const u64 w = (random() >> (64 - length)) | u64{1} << (length - 1);
                const auto x =
                    divide ? quotient_bits(w, five_to_the) : product_bits(w, five_to_the);
                if (near_double_halfway(x)) {
                    ++found;
                    ++checked;
                    expect_as_strtod(std::to_string(w) + (divide ? "e-" : "e") + std::to_string(e));
                }
            }
        }
    }
    EXPECT_EQ(checked, (22 + 18) * 20);  // twenty of each kind found
}

// Numbers near the points halfway between two floats, where the nearest
// double decides which float the number becomes, written with as many
// digits as the quick conversion takes and fewer.
// The floats are drawn from all positive finite ones but the largest
// (which has no finite neighbour above it), so from every exponent. Most of
// these numbers, with a decimal exponent beyond 22, go to strtod in the
// reader too.
TEST(DecimalToQuantity, NearFloatHalfwayPointsAsStrtod) {
    std::mt19937 random(1);
    std::bitset<255> exponents;
    for (int i = 0; i < 20'000; ++i) {
        std::uint32_t bits;
        do {
            bits = static_cast<std::uint32_t>(random()) & 0x7FFFFFFFU;
        } while (bits >= std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max()));
        exponents.set(bits >> 23);
        const auto f = std::bit_cast<float>(bits);
        const double halfway = (static_cast<double>(f) + std::nextafter(f, inf)) / 2;  // exact
        for (const int digits : {14, 15, 16}) {
            char text[32];
            std::snprintf(text, sizeof text, "%.*e", digits - 1, halfway);
            expect_as_strtod(text);
        }
    }
    EXPECT_TRUE(exponents.all()) << "drawn from " << exponents.count() << " of 255 exponents";
}

}  // namespace
}  // namespace rechner
