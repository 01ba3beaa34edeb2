#!/bin/bash
# The job "rebuild" of release.yml: every product that the release
# publishes built once more from the tagged commit, on a runner of its
# own (packaging/rebuild.sh: the tarballs, zips and site, the Debian
# packages in chroots of their own, the keyring package with a
# rehearsal's throwaway keys), and each one's checksum as the output sums,
# which sign compares the tree with before it signs. Its packages are what
# the builds need (those of the presets, sbuild's, the keyring package's).
# shellcheck source=../../../cmake/architectures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/architectures.sh"
packages=(git ca-certificates cmake make g++ groff-base file dpkg-dev debhelper gpg gpg-agent
    g++-mingw-w64-x86-64-posix wixl msitools icoutils librsvg2-bin zip
    clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen nodejs
    sbuild mmdebstrap uidmap zstd)
for preset in "${architectures[@]}"; do
    [[ $preset == release ]] || packages+=("g++-${architecture[$preset/triplet]}")
done
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# A rehearsal's keys, whose public parts the keyring package holds.
step_keys() {
    releasing && return
    local home=$RUNNER_TEMP/gnupg
    mkdir -m 700 "$home"
    gpg --homedir "$home" --batch --quiet --import <<<"$PUBLIC_KEYS"
    environment GNUPGHOME "$home"
    environment RECHNER_SIGNING_KEY "$SIGNING_KEYS"
}

step_build() {
    trust_checkout
    RECHNER_PUBLIC_URL=$(release_address) packaging/rebuild.sh "$RUNNER_TEMP/rebuilt"
    output sums "$(cat "$RUNNER_TEMP/rebuilt/SHA256SUMS")"
}

run_step "$@"
