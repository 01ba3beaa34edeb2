// The number reader's seed corpus, compiled into a program (corpus.cmake
// writes the definitions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corpus {

struct Input {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

extern const Input inputs[];
extern const std::size_t count;

}  // namespace corpus
