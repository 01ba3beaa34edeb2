about="every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer"
cores=3
packages=(cmake make g++ git groff-base libgtest-dev strace)

run_stage() {
    cmake --workflow --preset sanitize
}
