#!/bin/bash
# The job "key" of release.yml. A rehearsal signs with throwaway keys,
# made here: two, so that the release is signed as during a change of
# key (named so that the keyring's first key, as they sort by
# fingerprint, is not the first that signs). They expire in a day. Their
# public parts go to make and rebuild as the output public (armoured),
# their fingerprints as keys, their secrets to sign and check as the
# artifact that the workflow uploads from ARTIFACTS/rehearsal-key. A
# release (a tag) signs with the project's key, which only sign sees:
# this job makes nothing then.
packages=(git ca-certificates gpg gpg-agent)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_make() {
    if releasing; then
        echo "a release: signed with the project's key, in the job sign"
        return
    fi
    export GNUPGHOME=$RUNNER_TEMP/gnupg
    mkdir -m 700 "$GNUPGHOME"
    local name fingerprints=()
    for name in 'Rechner rehearsal <rehearsal@rechner.invalid>' 'Rechner rehearsal, second key <rehearsal2@rechner.invalid>'; do
        gpg --batch --quiet --passphrase '' --quick-gen-key "$name" ed25519 sign 1d
        fingerprints+=("$(gpg --batch --quiet --with-colons --list-keys "$name" 2>/dev/null | fingerprints)")
    done
    if [[ ${fingerprints[1]} < ${fingerprints[0]} ]]; then
        fingerprints=("${fingerprints[0]}" "${fingerprints[1]}")
    else
        fingerprints=("${fingerprints[1]}" "${fingerprints[0]}")
    fi
    mkdir -p "$ARTIFACTS/rehearsal-key"
    gpg --batch --armor --export-secret-keys "${fingerprints[@]}" >"$ARTIFACTS/rehearsal-key/rehearsal-key.asc"
    output keys "${fingerprints[*]}"
    output public "$(gpg --batch --armor --export --export-options export-minimal "${fingerprints[@]}")"
    echo "the rehearsal's keys: ${fingerprints[*]}"
}

run_step "$@"
