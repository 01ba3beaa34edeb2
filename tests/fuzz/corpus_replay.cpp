// Runs the number reader's fuzz target once over each input of its seed
// corpus, without libFuzzer, on every build: the target checks every read
// against the reader's rules and aborts with the rule that was broken. The
// corpus is compiled in (corpus.cpp, made by CMake), so that the program
// needs no file access, under an emulator or a WASI runtime as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "corpus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main() {
    for (std::size_t i = 0; i < corpus::count; ++i) {
        const auto& input = corpus::inputs[i];
        LLVMFuzzerTestOneInput(input.data, input.size);
        std::printf("ok: %s (%zu bytes)\n", input.name, input.size);
    }
    return 0;
}
