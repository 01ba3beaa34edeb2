#!/bin/bash
# The job "rebuild" of release.yml: every product that the release
# publishes but the keyring package built once more from the tagged
# commit, on a runner of its own (packaging/rebuild.sh: the tarballs, zips
# and site, the Debian source package and every architecture's package in
# chroots of its own), and each one's checksum as the output sums, which
# sign compares the tree with before it signs. Its packages are what the
# builds need (the presets', sbuild's).
# shellcheck source=../../../cmake/architectures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/architectures.sh"
packages=(git ca-certificates cmake make g++ groff-base file dpkg-dev
    g++-mingw-w64-x86-64-posix wixl msitools icoutils librsvg2-bin zip
    clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen nodejs
    sbuild mmdebstrap uidmap zstd)
for preset in "${architectures[@]}"; do
    [[ $preset == release ]] || packages+=("g++-${architecture[$preset/triplet]}")
done
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_build() {
    trust_checkout
    packaging/rebuild.sh --parts presets,debian "$RUNNER_TEMP/rebuilt"
    output sums "$(cat "$RUNNER_TEMP/rebuilt/SHA256SUMS")"
}

run_step "$@"
