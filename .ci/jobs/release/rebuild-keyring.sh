#!/bin/bash
# The job "rebuild-keyring" of release.yml: the keyring package built once
# more from the tagged commit, on a runner of its own
# (packaging/rebuild.sh --parts keyring: keyring_package.sh, with a
# rehearsal's throwaway keys, whose public parts the job key gives out),
# and its checksum and those of what the release gives of it beside it, as
# the output sums, which sign compares the tree with before it signs.
packages=(git ca-certificates dpkg-dev debhelper gpg gpg-agent)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_build() {
    trust_checkout
    RECHNER_PUBLIC_URL=$(release_address) packaging/rebuild.sh --parts keyring "$RUNNER_TEMP/rebuilt"
    output sums "$(cat "$RUNNER_TEMP/rebuilt/SHA256SUMS")"
}

run_step "$@"
