// The number reader: reads one decimal number at a time from a character
// source, the way the calculators read their input.
//
// The reader takes its characters one at a time and never gives any back to
// the source. What it has taken but not used (the character that ended the
// last number, and up to two characters that a read gave back) stays in a
// look-ahead store of at most three characters, which the next read takes
// first. Whoever reads the source after the reader (the final pause) does
// not see them.
//
// Once a read has found no number, or the input has ended, every later read
// fails at once without taking anything: there is no way back.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "quantity.hpp"

namespace rechner {

// Converts the text of one accepted number (an optional sign, digits with at
// most one decimal point among them, and an optional exponent: 'e' or 'E',
// an optional sign, digits) to the nearest double, halfway cases to even and
// beyond the double range to an infinity, and that double to the nearest
// single-precision value in the same way. The sign applies in every case.
Quantity decimal_to_quantity(std::string_view text) noexcept;

// The first of those two roundings: the nearest double to the text.
double decimal_to_double(std::string_view text) noexcept;

// The most characters one number may have; the character after them starts
// the next read.
inline constexpr std::size_t max_number_length = 349;

// Tab, line feed, vertical tab, form feed, carriage return and space; no
// other character counts, whatever the locale.
constexpr bool is_blank(int c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first character in [first, last) that is not white space, or last.
// Long runs of white space are checked a block at a time, in a loop without
// branches that the compiler keeps in registers (or vector registers);
// only the block that ends the run is searched character by character.
inline const unsigned char* first_non_blank(const unsigned char* first,
                                            const unsigned char* last) noexcept {
    constexpr std::size_t block = 64;
    while (static_cast<std::size_t>(last - first) >= block) {
        // Computed in bytes, so that a vector register holds many of them.
        unsigned char other = 0;
        for (std::size_t i = 0; i < block; ++i) {
            const unsigned char c = first[i];
            const unsigned char from_tab = static_cast<unsigned char>(c - '\t');
            other |= static_cast<unsigned char>(static_cast<unsigned>(c != ' ') &
                                                static_cast<unsigned>(from_tab > '\r' - '\t'));
        }
        if (other != 0) {
            break;
        }
        first += block;
    }
    while (first != last && is_blank(*first)) {
        ++first;
    }
    return first;
}

// Source is any type with `int get()` that returns the next character as an
// unsigned char value, or EOF once the input has ended. A source may also
// have:
//  - `int skip_blanks()`, which takes white space and returns the first
//    other character, or EOF, exactly as calling get() until then would,
//    only faster;
//  - `bool read_failed()`, true when the last EOF was a read error rather
//    than the end of the input. A number that a read error cuts off is not
//    accepted: what came before the error may be only part of it.
template <class Source>
class NumberReader {
public:
    static constexpr std::size_t max_pending = 3;

    explicit NumberReader(Source source) : source_(source) {}

    // True while no read has failed and the input has not ended: only then
    // does a read take input.
    bool good() const noexcept { return !end_seen_ && !failed_; }
    bool end_seen() const noexcept { return end_seen_; }
    bool failed() const noexcept { return failed_; }

    // The look-ahead store, oldest character first.
    std::string_view pending() const noexcept {
        return {reinterpret_cast<const char*>(pending_) + first_, last_ - first_};
    }

    Source& source() noexcept { return source_; }

    // Reads one number into q. Returns true when a number was stored; on
    // false, q keeps its value.
    bool read(Quantity& q);

private:
    // The next character: from the look-ahead store first, then the source.
    int take() { return first_ != last_ ? pending_[first_++] : source_.get(); }

    // Takes white space and returns the first other character, or EOF. The
    // store holds at most three characters; after them, the loop runs on the
    // source alone, which is where long runs of white space are.
    int skip_blanks() {
        while (first_ != last_) {
            const int c = pending_[first_++];
            if (!is_blank(c)) {
                return c;
            }
        }
        if constexpr (requires { source_.skip_blanks(); }) {
            return source_.skip_blanks();
        } else {
            int c = source_.get();
            while (is_blank(c)) {
                c = source_.get();
            }
            return c;
        }
    }

    // Whether the source's last EOF was a read error.
    bool source_failed() {
        if constexpr (requires { source_.read_failed(); }) {
            return source_.read_failed();
        } else {
            return false;
        }
    }

    // Puts a taken character back in front of the look-ahead store. Only
    // characters taken in the current read go back, and never more than
    // max_pending of them, so there is always room in front.
    void give_back(char c) noexcept {
        if (first_ == last_) {
            first_ = last_ = max_pending;
        }
        assert(first_ > 0);
        pending_[--first_] = static_cast<unsigned char>(c);
    }

    Source source_;
    unsigned char pending_[max_pending] = {};
    std::size_t first_ = 0;
    std::size_t last_ = 0;
    bool end_seen_ = false;
    bool failed_ = false;
};

template <class Source>
bool NumberReader<Source>::read(Quantity& q) {
    if (!good()) {
        failed_ = true;
        return false;
    }

    int c = skip_blanks();
    if (c == EOF) {
        end_seen_ = failed_ = true;
        return false;
    }

    constexpr std::size_t none = max_number_length;
    char text[max_number_length];
    std::size_t length = 0;
    std::size_t exponent_at = none;  // where the exponent letter stands
    bool digits = false;             // a digit before the exponent letter
    bool exponent_digits = false;    // a digit after it
    bool point = false;

    for (;;) {
        if (c >= '0' && c <= '9') {
            (exponent_at == none ? digits : exponent_digits) = true;
        } else if (c == '+' || c == '-') {
            if (length != 0 && length != exponent_at + 1) {
                break;
            }
        } else if (c == '.') {
            if (point || exponent_at != none) {
                break;
            }
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (!digits || exponent_at != none) {
                break;
            }
            exponent_at = length;
        } else {
            break;  // EOF among them
        }
        text[length++] = static_cast<char>(c);
        c = take();
        if (c == EOF) {
            end_seen_ = true;
            if (source_failed()) {
                failed_ = true;  // the number may go on beyond the error
                return false;
            }
            break;
        }
        if (length == max_number_length) {
            break;
        }
    }

    // Characters that do not belong to the number go back to the store, in
    // front of the character that ended it.
    std::size_t used = length;
    if (!digits) {
        used = 0;
    } else if (exponent_at != none && !exponent_digits) {
        used = exponent_at;
    }
    if (c != EOF) {
        give_back(static_cast<char>(c));
    }
    for (std::size_t i = length; i > used; --i) {
        give_back(text[i - 1]);
    }

    if (used == 0) {
        failed_ = true;
        return false;
    }
    q = decimal_to_quantity({text, used});
    return true;
}

}  // namespace rechner
