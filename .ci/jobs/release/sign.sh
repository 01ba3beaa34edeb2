#!/bin/bash
# The job "sign" of release.yml, the only one that sees the project's
# key: a secret of the environment "release", which admits only the tags
# v*. Before the key comes, the checkout is checked to be the tag's
# commit with nothing changed or added, and the tree that make made is in
# ARTIFACTS/public, outside it. While the key is there, nothing runs but
# packaging/release/sign.sh of that checkout (bash, coreutils, gpg), which
# compares every product in the tree with the rebuild's checksums (the
# outputs of the jobs rebuild and rebuild-keyring, REBUILT) before it
# signs. The workflow uploads the signed tree as the artifact "public".
packages=(git ca-certificates gpg gpg-agent gpgv)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_unchanged() {
    trust_checkout
    local head tagged changes
    head=$(git rev-parse HEAD)
    [[ $head == "$GITHUB_SHA" ]] || error "the checkout is $head, the run's commit $GITHUB_SHA"
    if releasing; then
        tagged=$(git rev-parse --verify --quiet "refs/tags/$GITHUB_REF_NAME^{commit}") || tagged=none
        [[ $tagged == "$head" ]] || error "the tag $GITHUB_REF_NAME names $tagged, the checkout is $head"
    fi
    changes=$(git status --porcelain --untracked-files=all)
    [[ -z $changes ]] || error "the checkout is not the commit's: $changes"
    echo "$head, unchanged"
}

# The secret: each key a signing subkey, ASCII-armoured, without a
# passphrase (one, or during a change of key the old one's and the new
# one's); a rehearsal's, the throwaway keys of the job key. sign.sh signs
# with each, by its primary's fingerprint, which apt and users know it
# by.
step_key() {
    local key fingerprints
    if releasing; then
        [[ -n ${RELEASE_SIGNING_KEY-} ]] ||
            error "the environment 'release' has no secret RELEASE_SIGNING_KEY (doc/release.md)"
        key=$RELEASE_SIGNING_KEY
    else
        key=$(cat "$ARTIFACTS/rehearsal-key/rehearsal-key.asc")
    fi
    export GNUPGHOME=$RUNNER_TEMP/gnupg
    mkdir -m 700 "$GNUPGHOME"
    printf '%s\n' "$key" | gpg --batch --quiet --import
    fingerprints=$(gpg --batch --with-colons --list-secret-keys | fingerprints | tr '\n' ' ')
    fingerprints=${fingerprints% }
    [[ -n $fingerprints ]] || error "the signing key holds no secret key"
    echo "the release keys: $fingerprints"
    environment GNUPGHOME "$GNUPGHOME"
    environment RECHNER_SIGNING_KEY "$fingerprints"
}

step_sign() {
    local arguments=(--rebuilt "$RUNNER_TEMP/rebuilt-SHA256SUMS")
    printf '%s\n' "$REBUILT" "$REBUILT_KEYRING" >"$RUNNER_TEMP/rebuilt-SHA256SUMS"
    ! releasing || arguments+=(--tag "$GITHUB_REF_NAME")
    bash packaging/release/sign.sh "${arguments[@]}" "$ARTIFACTS/public"
}

run_step "$@"
