about="every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer"
packages=(cmake make g++ git groff-base libgtest-dev)

run_stage() {
    cmake --workflow --preset sanitize
}
