# shellcheck shell=bash disable=SC2034,SC2154,SC2153
# (Sets what the job scripts read; reads what they set, packages, and what
# the workflows set, such as PRODUCTS.)
# What the code host's job scripts share, sourced by each.
#
# Each job of a workflow, .github/workflows/WORKFLOW.yml, has its script
# .ci/jobs/WORKFLOW/JOB.sh: the Debian packages that the job needs
# (packages), and a function step_NAME for each of its steps; the
# workflow runs a step as `bash .ci/jobs/WORKFLOW/JOB.sh NAME`, and runs
# nothing else but the actions it names (uses:). The job's container is
# Debian 12 as its image has it, which holds no git: the job's first step
# (actions/checkout, which without git fetches the commit's files) brings
# the script, its step install installs the packages, git among them, and
# a second checkout makes the clone that the other steps work in.
# .ci/jobs/here.py runs a job here in the same way, in a minimal Debian 12
# system that holds nothing else.
#
# The code host's files for what a step hands on: GITHUB_OUTPUT (its
# outputs), GITHUB_ENV (variables for the steps after it) and
# GITHUB_STEP_SUMMARY (the run's summary).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
# shellcheck source=../../packaging/lib.sh
source packaging/lib.sh

# error MESSAGE: the message as the code host shows an error (an
# annotation), and the step fails.
error() {
    echo "::error::$*" >&2
    exit 1
}

# output NAME VALUE: a step's output, of one line or several.
output() {  # name value
    local delimiter=RECHNER-OUTPUT-END
    [[ $2 != *"$delimiter"* ]] || error "the output $1 holds $delimiter"
    if [[ $2 == *$'\n'* ]]; then
        printf '%s<<%s\n%s\n%s\n' "$1" "$delimiter" "$2" "$delimiter" >>"$GITHUB_OUTPUT"
    else
        printf '%s=%s\n' "$1" "$2" >>"$GITHUB_OUTPUT"
    fi
}
# environment NAME VALUE: a variable of the steps after this one.
environment() {  # name value
    [[ $2 != *$'\n'* ]] || error "the variable $1 holds a line feed"
    printf '%s=%s\n' "$1" "$2" >>"$GITHUB_ENV"
}

# The artifacts of CI's first stages that a job takes: the ids of the named
# stages' (from PRODUCTS, the "STAGE=ID" pairs of ci.yml's job products),
# as the output ids for download-artifact, and the stages as TAKEN for the
# steps after it. Each named stage must have one.
take_ids() {  # stage...
    local stage pair id ids=()
    for stage; do
        id=""
        for pair in $PRODUCTS; do
            [[ ${pair%%=*} != "$stage" ]] || id=${pair#*=}
        done
        [[ $id =~ ^[0-9]+$ ]] || error "CI gave out no artifact of the stage $stage (PRODUCTS: $PRODUCTS)"
        ids+=("$id")
    done
    output ids "$(IFS=,; echo "${ids[*]}")"
    environment TAKEN "$*"
}
# A field of a stage's definition (.ci/lib.sh), a word a line.
stage_field() {  # stage field
    bash -c 'source .ci/lib.sh && field "$1" "$2"' field "$1" "$2"
}
# The stages whose products the release takes: those that the release
# stage needs, but for the rebuild (which the job rebuild makes here).
release_products() {
    stage_field release needs | grep -vx rebuild
}

# Whether the run is a release (a tag pushed) rather than a rehearsal.
releasing() { [[ $GITHUB_EVENT_NAME == push ]]; }

# The step install: the packages that the job declares, from Debian's
# archive, into the job's container (as its root).
step_install() {
    ((${#packages[@]})) || return 0
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
}

# The step packages: the packages that the job declares, a line each
# (for what installs them elsewhere).
step_packages() {
    printf '%s\n' "${packages[@]}"
}

# The work tree belongs to the runner's user and the container runs as
# root: git refuses such a repository unless it is named safe.
trust_checkout() {
    git config --global --add safe.directory "$root"
}

# The address that the release is published at: the project page on the
# code host for a tag; for a rehearsal, the address that the release
# check serves it at, on the machine that runs it.
release_address() {
    if releasing; then
        echo "https://${GITHUB_REPOSITORY_OWNER,,}.github.io/${GITHUB_REPOSITORY#*/}/"
    else
        echo "http://127.0.0.1:8642/rechner/"
    fi
}

# The step keys: a rehearsal's keys, the public parts that the job key
# gives out (PUBLIC_KEYS, SIGNING_KEYS), for what builds the keyring
# package (make.sh, keyring_package.sh), in GnuPG's home for the steps
# after it. A release (a tag) adds no key to it.
step_keys() {
    releasing && return
    local home=$RUNNER_TEMP/gnupg
    mkdir -m 700 "$home"
    gpg --homedir "$home" --batch --quiet --import <<<"$PUBLIC_KEYS"
    environment GNUPGHOME "$home"
    environment RECHNER_SIGNING_KEY "$SIGNING_KEYS"
}

# The step forget: the job's keys (a GnuPG home in RUNNER_TEMP/gnupg) and
# any secret key that it downloaded (ARTIFACTS/rehearsal-key) removed,
# gpg's agent ended (after a failure too: the workflow runs it always).
step_forget() {
    if [[ -d $RUNNER_TEMP/gnupg ]]; then
        gpgconf --homedir "$RUNNER_TEMP/gnupg" --kill all || true
        rm -rf "$RUNNER_TEMP/gnupg"
    fi
    rm -rf "${ARTIFACTS:?}/rehearsal-key"
}

# The job's step: `bash .ci/jobs/WORKFLOW/JOB.sh STEP`.
run_step() {  # step
    local steps
    steps=$(declare -F | while read -r _ _ name; do [[ $name != step_* ]] || printf ' %s' "${name#step_}"; done)
    if [[ $# != 1 ]] || ! declare -F "step_$1" >/dev/null; then
        echo "usage: bash ${BASH_SOURCE[1]#"$root/"} STEP, a step of:$steps" >&2
        exit 2
    fi
    "step_$1"
}
