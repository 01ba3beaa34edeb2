#!/bin/bash
# The job "attest" of release.yml: every file that the version's
# download/VERSION/SHA256SUMS names, in one folder (subjects/), as users
# check them: the downloads from download/VERSION/, the Debian packages
# and their .buildinfo from the pool. Each must be there and match; the
# workflow then attests them (build provenance).
packages=(git ca-certificates)
# shellcheck disable=SC2153 # (VERSION is the workflow's)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_subjects() {
    local public=$ARTIFACTS/public name
    local sums=$public/download/$VERSION/SHA256SUMS pool=$public/apt/pool/main/r/rechner
    [[ -s $sums ]] || error "the tree has no download/$VERSION/SHA256SUMS"
    rm -rf subjects
    mkdir subjects
    cp "$sums" subjects/
    while read -r _ name; do
        name=${name#\*}
        if [[ -f $public/download/$VERSION/$name ]]; then
            cp "$public/download/$VERSION/$name" subjects/
        elif [[ -f $pool/$name ]]; then
            cp "$pool/$name" subjects/
        else
            error "download/$VERSION/SHA256SUMS names $name, which is neither in download/$VERSION/ nor in the pool"
        fi
    done <"$sums"
    (cd subjects && sha256sum --strict -c SHA256SUMS)
}

run_step "$@"
