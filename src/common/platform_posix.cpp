// The start of a run on Linux and the other POSIX systems. (Their standard
// input and output: platform_posix_io.cpp.)

#include <cfloat>
#include <csignal>

#include "platform.hpp"

namespace rechner::platform {

namespace {

// The x87 unit of 32-bit x86 rounds every result to a 64-bit significand
// by default, and a result that is stored as double or float is rounded a
// second time: a calculation then can end one unit away from the same
// calculation in double precision. With its precision set to double, every
// operation rounds once to double, as on every other processor. (Its wider
// exponent range is never reached: the calculations stay far inside the
// range of double.)
void round_to_double_precision() noexcept {
#if defined(__i386__) && FLT_EVAL_METHOD == 2
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    constexpr unsigned short precision_mask = 0x0300;
    constexpr unsigned short double_precision = 0x0200;
    control = static_cast<unsigned short>((control & ~precision_mask) | double_precision);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

}  // namespace

void start() noexcept {
    // NOLINTNEXTLINE(cert-err33-c): fails only for a signal or handler that is not one
    std::signal(SIGPIPE, SIG_IGN);
    round_to_double_precision();
}

}  // namespace rechner::platform
