// Compares the number writer with its earlier 128-bit version on every one
// of the 2^32 bit patterns of a float: both must write the same bytes.
// A one-off proof, not a test (it runs for minutes), and only on a 64-bit
// build machine, where the earlier version compiles. From the top folder:
//
//   g++ -O2 -std=c++20 -pthread -Icommon -o format_exhaustive
//       bench/format_exhaustive.cpp bench/format_quantity_u128.cpp common/number_format.cpp
//   ./format_exhaustive [threads]

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "number_format.hpp"

namespace rechner {
char* format_quantity_u128(Quantity q, char* out) noexcept;
}

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1]))
                                      : std::max(1U, std::thread::hardware_concurrency());
    constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint64_t> bytes{0};
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::uint64_t own_bytes = 0;
            for (std::uint64_t bits = t; bits < patterns; bits += threads) {
                const auto q = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                char now[rechner::max_quantity_chars];
                char before[rechner::max_quantity_chars];
                const char* now_end = rechner::format_quantity(q, now);
                const char* before_end = rechner::format_quantity_u128(q, before);
                const auto length = static_cast<std::size_t>(now_end - now);
                own_bytes += length;
                if (length != static_cast<std::size_t>(before_end - before) ||
                    std::memcmp(now, before, length) != 0) {
                    if (mismatches++ < 20) {
                        std::printf("bits %08llx: now \"%.*s\", before \"%.*s\"\n",
                                    static_cast<unsigned long long>(bits), static_cast<int>(length),
                                    now, static_cast<int>(before_end - before), before);
                    }
                }
            }
            bytes += own_bytes;
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%llu bit patterns, %u threads, %.0f s: %llu bytes written, %llu differ\n",
                static_cast<unsigned long long>(patterns), threads, seconds.count(),
                static_cast<unsigned long long>(bytes.load()),
                static_cast<unsigned long long>(mismatches.load()));
    return mismatches == 0 ? 0 : 1;
}
