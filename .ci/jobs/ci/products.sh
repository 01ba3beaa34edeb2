#!/bin/bash
# The job "products" of ci.yml: the ids of the artifacts that the legs of
# the job first kept, for the jobs that take them (ci.yml's then,
# release.yml's make and check), as "STAGE=ID" pairs separated by spaces
# (map). Each leg sets the output of its index in the matrix (p0, p1, ...;
# OUTPUTS, as JSON) to its artifact's id.
packages=(git ca-certificates jq)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_ids() {
    local first pairs=() index id
    read -r -a first <<<"$STAGES"
    for index in "${!first[@]}"; do
        id=$(jq -r --arg key "p$index" '.[$key] // ""' <<<"$OUTPUTS")
        [[ $id =~ ^[0-9]+$ ]] || error "the leg of ${first[index]} (p$index) gave out no artifact id: '$id'"
        pairs+=("${first[index]}=$id")
    done
    ((${#pairs[@]})) || error "no first stages"
    output map "${pairs[*]}"
}

run_step "$@"
