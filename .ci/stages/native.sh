about="this machine's programs: every test in a debug build and against the hardened static release programs; the tarball and cmake --install"
cores=3  # (the presets build and test four at a time, each step less)
packages=(cmake make g++ git groff-base libgtest-dev file strace)
products=("build/release/rechner-*-linux-${architecture[release/tarball]}.tar.gz"{,.commit})

run_stage() {
    cmake --workflow --preset dev
    cmake --workflow --preset release-tests
    # The tarball, unpacked, and the release build installed into a prefix:
    # each program runs from there.
    cmake --workflow --preset release
    local tarball=build/release/rechner-$version-linux-${architecture[release/tarball]}.tar.gz
    unpack "$PWD/$tarball" "$scratch/tarball"
    check_programs "$scratch/tarball/$(basename "$tarball" .tar.gz)/bin"
    cmake --install build/release --prefix "$scratch/prefix"
    (cd "$scratch/prefix" && find . -type f | LC_ALL=C sort)
    check_programs "$scratch/prefix/bin"
}
