// Runs the stack protector's checks as the Windows programs have them,
// built with their flags and linked with the same library:
//   stack_protector_test guard    writes the stack guard in hexadecimal
//   stack_protector_test stack    overruns a local array; must not return
//   stack_protector_test fortify  copies past the end of an array with
//                                 memcpy; must not return
// check_stack_protector.sh runs it and judges the outcome.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

// The length comes from outside, so the compiler cannot see the overrun
// and has to leave it to the run-time checks.
volatile std::size_t overrun_length = 64;

[[gnu::noinline]] void overrun_stack() {
    char buffer[16];
    char* volatile target = buffer;
    for (std::size_t i = 0; i < overrun_length; ++i) {
        target[i] = 'x';
    }
    std::printf("%.1s\n", buffer);
}

[[gnu::noinline]] void overrun_copy() {
    char source[64] = {};
    char buffer[16];
    std::memcpy(buffer, source, overrun_length);
    std::printf("%.1s\n", buffer);
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "guard") == 0) {
        std::printf("%016" PRIxPTR "\n", __stack_chk_guard);
        return 0;
    }
    if (std::strcmp(what, "stack") == 0) {
        overrun_stack();
    } else if (std::strcmp(what, "fortify") == 0) {
        overrun_copy();
    } else {
        return 2;
    }
    std::puts("not stopped");
    return 1;
}
