#!/bin/bash
# Tests of packaging/lib.sh's commands side by side (start, finish,
# finish_any), each case a script of its own, run as root in a PID
# namespace of its own (unshare), where writing /proc/sys/kernel/ns_last_pid
# gives the next process a number of its choosing:
#
#   errexit      a command that fails half way fails, and runs no further
#   number-taken a job ends, another process then has its number (which
#                loses what wait kept of it): its status is known still
#   nested       a started command that starts its own
#
# usage: packaging/lib_test.sh   (seconds; as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-lib-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ $(id -u) == 0 ]] || { echo "lib_test.sh: runs as root (a PID namespace of its own)"; exit 1; }

# case @@ the script (lib.sh sourced, errexit on, in the folder "$1") @@ what it must print
# shellcheck disable=SC2016 # (the scripts' own expansions)
cases=(
    'errexit @@ half() { false; echo "went on"; }; start half "$1/half" half; finish half && echo passed || echo "failed: $?"; cat "$1/half" @@ failed: 1'
    'number-taken @@ start quick "$1/quick" true; sleep 0.5; n=${side_pid[quick]}; echo $((n - 1)) >/proc/sys/kernel/ns_last_pid; sleep 30 & [[ $! == "$n" ]] || echo "no number $n"; finish quick && echo passed || echo "failed: $?"; kill $! @@ passed'
    'nested @@ inner() { start x "$1/x" bash -c "exit 3"; finish x || return; }; start outer "$1/outer" inner "$1"; finish outer || echo "outer: $?" @@ outer: 3'
)
failures=0
for case in "${cases[@]}"; do
    name=${case%% @@ *} expected=${case##* @@ } script=${case#* @@ }
    script=${script% @@ *}
    mkdir -p "$work/$name"
    said=$(timeout 20 unshare --pid --fork --mount-proc bash -c "set -euo pipefail; source $(printf '%q' "$root/packaging/lib.sh"); $script" \
        lib_test "$work/$name" 2>&1) || said+=" (exit status $?)"
    if [[ $said == "$expected" ]]; then
        echo "$name: $said"
    else
        echo "FOUND: $name: said '$said', not '$expected'"
        failures=$((failures + 1))
    fi
done
((failures == 0)) || { echo "FAILED: $failures cases"; exit 1; }
echo "every case passed"
