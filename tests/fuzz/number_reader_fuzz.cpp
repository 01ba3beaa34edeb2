// Coverage-guided fuzzing of the number reader (libFuzzer). Every input is
// read as a sequence of numbers, and each read is checked against the
// reader's rules, not only for crashes:
//  - the look-ahead store never holds more than three characters;
//  - a read takes only the white space it skips, the characters of its
//    number, and one more character (none when the input ends);
//  - the characters it keeps form a number, and the stored value is that
//    number converted by way of double (glibc's strtod, then a float);
//  - a read that fails, or any read after the input ended or a read failed,
//    stores nothing and takes nothing.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "number_reader.hpp"

namespace {

struct Source {
    std::string_view input;
    std::size_t taken = 0;
    int get() noexcept {
        return taken < input.size() ? static_cast<unsigned char>(input[taken++]) : EOF;
    }
};

[[noreturn]] void violated(const char* rule, std::string_view input) {
    std::fprintf(stderr, "rule broken: %s\ninput (%zu bytes)\n", rule, input.size());
    std::abort();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// True when text is a complete number: an optional sign, digits with at most
// one point among them and at least one digit, and an optional exponent with
// at least one digit.
bool is_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (digit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) {
        return false;
    }
    if (i == text.size()) {
        return true;
    }
    if (text[i] != 'e' && text[i] != 'E') {
        return false;
    }
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (!digit(text[i])) {
            return false;
        }
    }
    return true;
}

float by_way_of_double(std::string_view text) {
    const std::string copy(text);
    return static_cast<float>(std::strtod(copy.c_str(), nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    rechner::NumberReader reader{Source{input}};

    for (int read = 0; read < 8; ++read) {
        const bool was_good = reader.good();
        const std::string before = std::string(reader.pending());
        const std::size_t taken_before = reader.source().taken;
        constexpr float untouched = -1234.5F;
        float q = untouched;

        const bool stored = reader.read(q);

        const std::string_view after = reader.pending();
        const std::size_t taken = reader.source().taken - taken_before;
        if (after.size() > 3) {
            violated("look-ahead store holds more than three characters", input);
        }
        if (!was_good) {
            if (stored || taken != 0 || after != before ||
                std::bit_cast<std::uint32_t>(q) != std::bit_cast<std::uint32_t>(untouched)) {
                violated("a read after a failure or the end of input did something", input);
            }
            continue;
        }

        // What the read went through: the old store, then what it took from
        // the source. It must be white space, then the number it kept, then
        // exactly the new store.
        const std::string seen = before + std::string(input.substr(taken_before, taken));
        if (seen.size() < after.size() ||
            std::string_view(seen).substr(seen.size() - after.size()) != after) {
            violated("the store is not what the read looked at last", input);
        }
        std::string_view kept(seen.data(), seen.size() - after.size());
        while (!kept.empty() && rechner::is_blank(static_cast<unsigned char>(kept.front()))) {
            kept.remove_prefix(1);
        }
        if (kept.size() > rechner::max_number_length) {
            violated("a number longer than the limit", input);
        }
        // The read stops at a character that it keeps in the store, or at
        // the end of the input.
        if (reader.end_seen() ? reader.source().taken != input.size() : after.empty()) {
            violated("the read did not stop at a kept character or the end", input);
        }
        if (!stored) {
            if (!kept.empty() ||
                std::bit_cast<std::uint32_t>(q) != std::bit_cast<std::uint32_t>(untouched)) {
                violated("a failed read kept characters or stored a value", input);
            }
            continue;
        }
        if (!is_number(kept)) {
            violated("the kept characters are no number", input);
        }
        // Only blanks before the number, and the number itself, were used:
        // at most the three characters in the store were given back.
        if (std::bit_cast<std::uint32_t>(q) !=
            std::bit_cast<std::uint32_t>(by_way_of_double(kept))) {
            violated("stored value differs from the number converted by way of double", input);
        }
    }
    return 0;
}
