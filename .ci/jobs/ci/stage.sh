#!/bin/bash
# The jobs "first" and "then" of ci.yml: one stage of .ci/run (STAGE) each,
# as on any machine. A stage of "then" takes the products of the stages
# that it needs from their artifacts, downloaded by id into
# ARTIFACTS/products, one folder for each (.ci/take_products.sh checks
# them), by the ids of PRODUCTS (the job products's "STAGE=ID" pairs). Each keeps what its stage leaves for later stages as
# products-STAGE.tar, which the workflow uploads.
# (.ci/run installs the packages that the stage needs.)
# shellcheck disable=SC2153 # (STAGE is the workflow's, stage .ci/lib.sh's)
packages=(git ca-certificates)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# The artifacts of the stages that STAGE needs.
step_ids() {
    # shellcheck disable=SC2046 # (the stages, a word each)
    take_ids $(stage_field "$STAGE" needs)
}

step_take() {
    # shellcheck disable=SC2086 # (the stages, a word each)
    bash .ci/take_products.sh "$ARTIFACTS/products" $TAKEN
}

step_run() {
    trust_checkout
    bash .ci/run "$STAGE"
}

step_keep() {
    bash .ci/run --products "$STAGE" | tar -cf "products-$STAGE.tar" -T -
}

run_step "$@"
