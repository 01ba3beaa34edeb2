// Code that needs what the programs' hardening flags promise, compiled with
// those flags (tests/CMakeLists.txt) for the hardening check to look at.
// The programs' own code needs neither: the compiler proves the size of
// every copy it makes, and no stack frame of theirs is larger than a page.

#include <cstddef>
#include <cstring>

extern "C" {

// A copy whose size is known only at run time, into an array of known
// size: fortified, it goes through __memcpy_chk, which ends the program
// rather than write past the array.
void rechner_probe_copy(char* out, const char* from, std::size_t size) {
    char kept[16];
    std::memcpy(kept, from, size);
    std::memcpy(out, kept, sizeof kept);
}

// A stack frame of 64 KiB: with stack clash protection it is touched page
// by page as it grows, so that it cannot jump over the guard page below
// the stack.
void rechner_probe_large_frame(char* out, std::size_t at) {
    volatile char frame[65536];
    frame[at % sizeof frame] = 1;
    out[0] = frame[0];
}

}  // extern "C"
