#include "number_reader.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace rechner {

namespace {

// For the text of a number that is not zero but whose nearest double is an
// infinity or a zero: true when it is an infinity. Such a number is either
// above 1.7e308 or below 2.5e-324, so the decimal exponent of its leading
// non-zero digit tells the two apart.
bool overflows(std::string_view text) noexcept {
    long leading = 0;  // decimal exponent of the leading non-zero digit
    bool found = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // The digits before the point stand for 10^(n-1) down to 10^0, those
    // after it for 10^-1 and down.
    long place = 0;
    for (std::size_t j = i; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
        ++place;
    }
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            continue;
        }
        --place;
        if (!found && text[i] != '0') {
            found = true;
            leading = place;
        }
    }

    // The exponent saturates: beyond a million, the mantissa (at most 349
    // characters) can no longer change the answer.
    long exponent = 0;
    bool negative = false;
    if (i < text.size()) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        for (; i < text.size(); ++i) {
            if (exponent < 1'000'000) {
                exponent = exponent * 10 + (text[i] - '0');
            }
        }
    }
    return leading + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

Quantity decimal_to_quantity(std::string_view text) noexcept {
    const char* first = text.data();
    const char* const last = first + text.size();
    const bool negative = first != last && *first == '-';
    if (first != last && *first == '+') {
        ++first;  // from_chars takes no plus sign
    }

    // from_chars finds the nearest double exactly, halfway cases to even;
    // out of the double range it stores nothing, so that case is decided here.
    double value = 0;
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
        value = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) {
            value = -value;
        }
    }
    return static_cast<Quantity>(value);  // nearest float, halfway to even
}

}  // namespace rechner
