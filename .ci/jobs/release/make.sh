#!/bin/bash
# The job "make" of release.yml: build/public/, the release tree as it is
# published, unsigned (packaging/release/make.sh, which needs no secret),
# from the products of CI's first stages (ARTIFACTS/products, by id, one
# folder for each; .ci/take_products.sh takes only what each declares), on
# top of the release published at the project page (for a tag), checked
# against its own signatures first. The workflow uploads build/public as
# the artifact "unsigned".
#
# make.sh builds the keyring package (dpkg-buildpackage, debhelper, gpg),
# makes the repository's indexes (apt-ftparchive, xz), reads the previous
# release's Release file (python3-debian) and fetches it (apt-helper).
packages=(git ca-certificates gpg gpg-agent gpgv dpkg-dev debhelper apt-utils xz-utils python3-debian)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# The version (packaging/version.sh): its files are download/VERSION/. A
# tag must be v$VERSION.
step_version() {
    trust_checkout
    local version
    version=$(packaging/version.sh)
    if releasing && [[ $GITHUB_REF_NAME != "v$version" ]]; then
        error "the tag is $GITHUB_REF_NAME, but NEWS.md's newest heading gives the version $version: the tag must be v$version"
    fi
    output version "$version"
    echo "rechner $version"
}

# The artifacts of the stages whose products the release publishes.
step_ids() {
    # shellcheck disable=SC2046 # (the stages, a word each)
    take_ids $(release_products)
}

step_take() {
    # shellcheck disable=SC2086 # (the stages, a word each)
    bash .ci/take_products.sh "$ARTIFACTS/products" $TAKEN
}

# The address that the tree is made for (make.sh checks that a tag's is
# debian/control's Homepage).
step_address() {
    local url
    url=$(release_address)
    output url "$url"
    environment RECHNER_PUBLIC_URL "$url"
}

# make.sh refuses a tag that is not the version, an address that is not
# debian/control's Homepage, a key of debian/keys/ that README.md does not
# name, and a previous tree that does not match its own signed SHA256SUMS
# and InRelease (checked with this release's keyring) or that holds a newer
# version than this one. A rehearsal runs the same checks and reports each
# refusal without failing. For the one release after a leaked key, the
# tagged commit sets DISTRUST_PREVIOUS or PREVIOUS_SUMS in the workflow
# (doc/release.md, the leak drills); a rehearsal takes them from its
# inputs.
step_make() {
    local arguments=()
    if releasing; then
        arguments=(--tag "$GITHUB_REF_NAME")
    else
        arguments=(--rehearse "v$VERSION" --previous "${PREVIOUS:-none}")
    fi
    [[ -z ${DISTRUST_PREVIOUS-} ]] || arguments+=(--distrust-previous "$DISTRUST_PREVIOUS")
    [[ -z ${PREVIOUS_SUMS-} ]] || arguments+=(--previous-sums "$PREVIOUS_SUMS")
    bash packaging/release/make.sh "${arguments[@]}" 2>&1 | tee "$RUNNER_TEMP/make.log"
}

# A rehearsal's summary: what a tag made now would be refused for.
step_summary() {
    local refusals refusal
    refusals=$(grep -F "a tag v$VERSION made now would be refused: " "$RUNNER_TEMP/make.log" || true)
    {
        echo "### A tag v$VERSION made now"
        echo
        if [[ -n $refusals ]]; then
            echo "would be refused:"
            echo
            while IFS= read -r refusal; do
                echo "- ${refusal#*would be refused: }"
            done <<<"$refusals"
        else
            echo "would pass every check that make.sh makes of a tag."
        fi
        echo
    } >>"$GITHUB_STEP_SUMMARY"
    [[ -z $refusals ]] || echo "::warning::a tag v$VERSION made now would be refused (the run's summary says why)"
}

run_step "$@"
