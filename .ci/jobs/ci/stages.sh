#!/bin/bash
# The job "stages" of ci.yml: the stages of .ci/run, as the matrices of
# the jobs that run them (first: those that use no other stage's
# products; then: the others).
packages=(git ca-certificates)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_matrix() {
    trust_checkout
    output matrix "$(bash .ci/run --matrix)"
}

run_step "$@"
