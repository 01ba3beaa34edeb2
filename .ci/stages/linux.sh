# One stage for each Linux architecture that is cross-built (linux-<preset>).
preset=${stage#linux-}
triplet=${architecture[$preset/triplet]}
about="Linux $preset: cross-built, every test under QEMU, the tarball"
cores=2
packages=(cmake make git groff-base file libgtest-dev googletest qemu-user strace "g++-$triplet")
products=("build/$preset/rechner-*-linux-${architecture[$preset/tarball]}.tar.gz"{,.commit})

run_stage() {
    cmake --workflow --preset "$preset"
    local tarball=build/$preset/rechner-$version-linux-${architecture[$preset/tarball]}.tar.gz
    unpack "$PWD/$tarball" "$scratch/tarball"
    # Static programs: QEMU needs no C library of the target. On the oldest
    # processor that they are for, as the tests ran.
    local qemu=("qemu-${architecture[$preset/qemu]}")
    [[ ${architecture[$preset/oldest]} == - ]] || qemu+=(-cpu "${architecture[$preset/oldest]}")
    check_programs "$scratch/tarball/$(basename "$tarball" .tar.gz)/bin" "${qemu[@]}"
    ls -l "$tarball"
}
