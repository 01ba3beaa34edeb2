// The stack protector's run-time part for Windows, in place of the one in
// GCC's libssp.
//
// Built with -fstack-protector-strong, a function that keeps an array or
// takes the address of a local stores a copy of __stack_chk_guard next to
// its return address and compares it before it returns; an overrun of its
// locals that reaches the return address changes the copy, and the function
// calls __stack_chk_fail instead of returning. The checked copies of
// _FORTIFY_SOURCE (libssp's __memcpy_chk and its kind) call __chk_fail when
// a copy would run past the end of its target.
//
// libssp takes the guard from CryptGenRandom, in ADVAPI32.dll, which every
// program would then import and load at every start; so would msvcrt's
// rand_s, which calls into ADVAPI32.dll when it is first used (under Wine
// that adds a tenth to a run). Here the guard comes from the processor's
// random generator, mixed with what Windows varies from one start to the
// next, at the cost of microseconds. The linker takes this file out of the
// library only for a program that refers to the guard, that is one built
// with the stack protector, and then takes none of libssp's own.

#define WIN32_LEAN_AND_MEAN
#include <cpuid.h>
#include <windows.h>

#include <cstdint>
#include <initializer_list>

extern "C" {
std::uintptr_t __stack_chk_guard;
[[noreturn]] void __stack_chk_fail();
[[noreturn]] void __chk_fail();
}

namespace {

// Spreads every bit of x over the whole result (SplitMix64's finaliser).
std::uint64_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

// 64 random bits from the processor's own generator (RDRAND), where it has
// one; 0 where not.
std::uint64_t processor_random() {
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_RDRND) == 0) {
        return 0;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {  // as Intel advises
        unsigned long long value = 0;
        unsigned char valid = 0;
        __asm__ volatile("rdrand %0; setc %1" : "=r"(value), "=qm"(valid) : : "cc");
        if (valid != 0) {
            return value;
        }
    }
    return 0;
}

// Sets the guard before main. GCC stores the guard in main's frame after
// the static constructors have run, and nothing that is running during
// them stores it, so no check ever compares against a guard of before.
// This function has an address-taken local but must not be protected
// itself: its own check would see the guard change under it.
[[gnu::constructor, gnu::no_stack_protector]] void set_stack_guard() {
    // The processor's random bits, mixed with what differs from one start
    // to the next, from which Microsoft's run-time library makes its /GS
    // cookie: the time, the counters, the process and thread, and
    // addresses that Windows randomises. On a processor without RDRAND, or
    // with a broken one, the guard is as hard to guess as that cookie.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    std::uint64_t seed = mix(processor_random());
    for (const std::uint64_t source :
         {static_cast<std::uint64_t>(counter.QuadPart),
          (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime,
          std::uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId(), GetTickCount64(),
          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&counter)),
          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&__stack_chk_guard))}) {
        seed = mix(seed ^ source);
    }
    // The lowest byte is zero, as on Linux: a string copy that overruns a
    // buffer ends at it and cannot write the rest of the guard back.
    auto guard = static_cast<std::uintptr_t>(seed) & ~std::uintptr_t{0xff};
    if (guard == 0) {
        guard = 0xff0a0d00;
    }
    __stack_chk_guard = guard;
}

// Ends the process at once, as a program of Microsoft's compiler does when
// its stack check fails: with the fast-fail interrupt where Windows has it
// (Windows 8 and newer), which no handler of the process can intercept and
// which Windows Error Reporting records, otherwise by terminating the
// process. Nothing of the program runs any more, and nothing is flushed.
[[noreturn]] void fail(unsigned int code) {
    constexpr unsigned int stack_buffer_overrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
        __asm__ volatile("int $0x29" : : "c"(code) : "memory");
    }
    TerminateProcess(GetCurrentProcess(), stack_buffer_overrun);
    __builtin_trap();
}

}  // namespace

void __stack_chk_fail() { fail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE); }

void __chk_fail() { fail(FAST_FAIL_RANGE_CHECK_FAILURE); }
