#!/bin/bash
# The job "check" of release.yml, a rehearsal's: the signed tree served
# over HTTP on 127.0.0.1 and installed and updated as users do, and four
# more releases made on top of it (packaging/release/check_series.sh,
# which runs packaging/release/check.sh on the second), as .ci/run's
# release stage checks it; with what that stage needs.
mapfile -t packages < <(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && bash -c 'source .ci/lib.sh && field release packages')
packages+=(git ca-certificates)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# The artifacts of the stages whose products the release takes.
step_ids() {
    # shellcheck disable=SC2046 # (the stages, a word each)
    take_ids $(release_products)
}

# Those products (checked and unpacked as in make), and the signed tree as
# build/public, which they do not hold.
step_take() {
    # shellcheck disable=SC2086 # (the stages, a word each)
    bash .ci/take_products.sh "$ARTIFACTS/products" $TAKEN
    rm -rf build/public
    mv "$ARTIFACTS/public" build/public
}

# The throwaway keys that signed it, which sign the releases after it.
step_key() {
    export GNUPGHOME=$RUNNER_TEMP/gnupg
    mkdir -m 700 "$GNUPGHOME"
    gpg --batch --quiet --import "$ARTIFACTS/rehearsal-key/rehearsal-key.asc"
    environment GNUPGHOME "$GNUPGHOME"
    environment RECHNER_SIGNING_KEY "$(gpg --batch --with-colons --list-secret-keys | fingerprints | tr '\n' ' ')"
}

step_series() {
    trust_checkout
    bash packaging/release/check_series.sh
}

run_step "$@"
