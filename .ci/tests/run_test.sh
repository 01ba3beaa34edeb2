#!/bin/bash
# Tests of .ci/run itself, on small stages of their own (RECHNER_CI_STAGES)
# with their logs and stamps elsewhere (RECHNER_CI_OUTPUT) and their
# scratch folders in a folder of the test's (TMPDIR): the stages side by
# side, apart when they share something, after what they need; a failure;
# the machine's state; and that no signal, timed kill or stray process
# leaves anything behind. Each case says what it found; the test fails if
# any found something. It takes seconds, and leaves nothing: its folder is
# removed and whatever its stages started is ended, also when it fails.
#
# usage: .ci/tests/run_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-ci-test.XXXXXX")
# Every process that a case starts has this number in its arguments
# (sleep 1111.TOKEN): what is still running after a case is found by it.
token=$$$RANDOM
left_running() {  # the processes with the token in their arguments
    # (A pattern that its own arguments do not match: [x] for x.)
    grep -lasE "\\.${token:0:1}[${token:1:1}]${token:2}" /proc/[0-9]*/cmdline | cut -d / -f 3 | grep -vx "$$" || true
}
cleanup() {
    local pid
    for pid in $(left_running); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
found() {  # case what
    echo "FOUND: $1: $2"
    failures=$((failures + 1))
}

# A case's stages: stage CASE NAME BODY [DEFINITION...] writes
# CASE/stages/NAME.sh, whose run_stage runs BODY.
stage() {
    local folder=$work/$1/stages
    mkdir -p "$folder"
    {
        echo "about=\"the test stage $2\""
        printf '%s\n' "${@:4}"
        printf 'run_stage() {\n%s\n}\n' "$3"
    } >"$folder/$2.sh"
}

# Runs .ci/run on a case's stages: its output in CASE/out, its exit status
# in status, how long it took (s, with a fraction) in took. Afterwards no
# scratch folder may be left, nor any process of the case.
status=0 took=0
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
ci() {  # case [argument...]
    local case=$1 started
    shift
    mkdir -p "$work/$case/tmp" "$work/$case/output"
    started=$(now)
    status=0
    RECHNER_CI_STAGES=$work/$case/stages RECHNER_CI_OUTPUT=$work/$case/output TMPDIR=$work/$case/tmp \
        timeout 60 "$root/.ci/run" "$@" >"$work/$case/out" 2>&1 || status=$?
    took=$(since "$started")
    left_behind "$case"
}
left_behind() {  # case
    local left pid
    left=$(find "$work/$1/tmp" -mindepth 1 -maxdepth 1)
    [[ -z $left ]] || found "$1" "the scratch folders stayed: $left"
    sleep 0.2
    left=$(left_running)
    if [[ -n $left ]]; then
        found "$1" "still running: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done)"
        for pid in $left; do
            kill -KILL "$pid" 2>/dev/null || true
        done
    fi
}
out() { cat "$work/$1/out"; }
show() {  # case: the output, for a case that found something
    sed 's/^/    | /' "$work/$1/out"
}
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# --- Three stages side by side: each one's output whole, never mixed with
# another's; one at a time with -j 1, in their order. Each writes when it
# started and ended.
times=$work/parallel/times
mark() { echo "echo \"\$stage \$(date +%s.%N)\" >>$(printf %q "$1")"; }
for letter in a b c; do
    stage parallel "$letter" "$(mark "$times")
        for line in 1 2 3; do echo \"\$stage: \$line\"; sleep 0.3; done
        $(mark "$times")"
done
# (Whether all started before any ended, from the times: start, end each.)
side_by_side() {
    local a0 a1 b0 b1 c0 c1
    read -r a0 a1 b0 b1 c0 c1 < <(sort -k 1,1 -s "$times" | cut -d ' ' -f 2 | tr '\n' ' '; echo)
    less_than "$a0" "$b1" && less_than "$a0" "$c1" && less_than "$b0" "$a1" && less_than "$b0" "$c1" &&
        less_than "$c0" "$a1" && less_than "$c0" "$b1"
}
one_after_another() {
    [[ $(cut -d ' ' -f 1 "$times" | tr -d '\n') == aabbcc ]] &&
        sort -c -k 2,2n <(cut -d ' ' -f 2 "$times")
}
ci parallel -j 3
{ ((status == 0)) && side_by_side; } ||
    { found parallel "-j 3: exit status $status, not 0 with the three stages side by side"; show parallel; }
if [[ $(out parallel | sed -n 's/^\([abc]\): [123]$/\1/p' | uniq | sort | tr -d '\n') != abc ]]; then
    found parallel "-j 3: the stages' lines are mixed"
    show parallel
fi
rm "$times"
ci parallel -j 1
{ ((status == 0)) && one_after_another; } ||
    { found parallel "-j 1: exit status $status, not 0 with a, b and c one after another"; show parallel; }
[[ $(out parallel | sed -n 's/^\([abc]\): [123]$/\1/p' | uniq | tr -d '\n') == abc ]] ||
    { found parallel "-j 1: their output is not a's, b's and c's, one after another"; show parallel; }

# --- What stages share keeps them apart; what a stage needs runs before
# it. Each writes when it started and ended.
times=$work/apart/times
for letter in p q; do
    stage apart "$letter" "$(mark "$times"); sleep 0.6; $(mark "$times")" "shares=(port-1)"
done
stage apart r "$(mark "$times")" "needs=(q)"
ci apart -j 4
if ((status != 0)); then
    found apart "exit status $status"
    show apart
else
    # (p's and q's times: start, end; then r's start.)
    read -r p0 p1 q0 q1 r0 < <(sort -k 1,1 -s "$times" | cut -d ' ' -f 2 | tr '\n' ' '; echo)
    { less_than "$p1" "$q0" || less_than "$q1" "$p0"; } || found apart "p and q, which share port-1, ran at once"
    less_than "$q1" "$r0" || found apart "r, which needs q, started before q ended"
fi

# --- Of two stages that cannot run at once, the longer starts first: in a
# first run, by the seconds of its definition (a minute a core without).
times=$work/order/times
stage order a "$(mark "$times")" "cores=2"
stage order b "$(mark "$times")" "cores=2" "seconds=600"
ci order -j 2
[[ $status == 0 && $(cut -d ' ' -f 1 "$times" | tr -d '\n') == ba ]] ||
    { found order "-j 2: exit status $status, and not b, which says it takes 600 s, before a"; show order; }

# --- A failure: no stage starts after it, the running ones finish, and
# the failed stage's log is shown last, with its name.
stage failure a "echo 'a went wrong'; return 3"
stage failure b "sleep 1; echo 'b passed'"
stage failure c "echo 'c ran'"
ci failure -j 2
if ((status == 0)) || out failure | grep -q 'c ran' || ! out failure | grep -q 'b passed' ||
    [[ $(out failure | grep -n 'a went wrong' | cut -d : -f 1) -lt $(out failure | grep -n 'b passed' | cut -d : -f 1) ]] ||
    ! out failure | tail -n 1 | grep -q 'FAILED: a'; then
    found failure "not: a failed, b finished, c not started, a's log after b's, FAILED: a"
    show failure
fi

# --- A stage that changes the machine (here: a file that the test has
# .ci/run watch as well, RECHNER_CI_WATCH) fails the run, which names it
# and the stage that ran with it.
watched=$work/watched
touch "$watched"
stage state changes "sleep 0.5; echo changed >>$(printf %q "$watched")"
stage state with "sleep 1"
RECHNER_CI_WATCH=$watched ci state -j 2
if ((status == 0)) || ! out state | grep -qE 'changed while these stages ran: .*(changes.*with|with.*changes)'; then
    found state "the change was not seen, or not said to be of 'changes' or 'with'"
    show state
fi

# --- A mount under a running stage's scratch folder is that stage's: a
# stage that ends meanwhile is not blamed for it. (Root alone mounts.)
if ((EUID == 0)); then
    # shellcheck disable=SC2016 # (the stage's own variable, expanded when it runs)
    stage mounts mounting 'mkdir "$RECHNER_CI_SCRATCH/m"; mount -t tmpfs none "$RECHNER_CI_SCRATCH/m"
        sleep 1; umount "$RECHNER_CI_SCRATCH/m"'
    stage mounts quick "sleep 0.3"
    ci mounts -j 2
    ((status == 0)) || { found mounts "exit status $status: a running stage's own mount was taken for a change"; show mounts; }
fi

# --- A timed kill (RECHNER_CI_KILL_AFTER) leaves no timer: a stage that
# ends at once lets .ci/run end at once, also through a pipe, whose end
# the timer would hold.
stage timer quick "echo quick"
mkdir -p "$work/timer/tmp" "$work/timer/output"
started=$(now)
RECHNER_CI_KILL_AFTER=30.$token RECHNER_CI_STAGES=$work/timer/stages RECHNER_CI_OUTPUT=$work/timer/output \
    TMPDIR=$work/timer/tmp timeout 60 "$root/.ci/run" 2>&1 | cat >"$work/timer/out"
took=$(since "$started")
less_than "$took" 10 || found timer ".ci/run | cat took $took s, for a stage that took none"
left_behind timer
# And a stage that outlives it is killed.
stage killed slow "sleep 30.$token"
RECHNER_CI_KILL_AFTER=1 ci killed
{ ((status != 0)) && less_than "$took" 10; } ||
    { found killed "RECHNER_CI_KILL_AFTER=1: exit status $status after $took s"; show killed; }

# --- At its end, a stage's processes are ended, also one that dropped the
# stage's environment (env -i) and left its process group.
stage stray leaves "set -m; env -i sleep 1111.$token & set +m; echo left one"
ci stray
((status == 0)) || { found stray "exit status $status"; show stray; }

# --- A signal to .ci/run (INT: Ctrl-C; TERM: kill; HUP: a closed terminal
# or ssh session) ends every running stage, everything they started, and
# their scratch folders; .ci/run fails with 128 + the signal's number.
for signal in INT TERM HUP; do
    case=signal-$signal
    started_marks=$work/$case/started
    mkdir -p "$started_marks"
    for letter in x y; do
        stage "$case" "$letter" "set -m; env -i sleep 2222.$token & set +m
            # (With SIGTERM: one that does not end when asked, and is killed.)
            [[ $signal != TERM ]] || trap '' TERM
            touch $(printf %q "$started_marks")/\$stage; sleep 3333.$token"
    done
    mkdir -p "$work/$case/tmp" "$work/$case/output"
    # (No signal ignored: a shell starts a background job with SIGINT
    # ignored, nohup with SIGHUP, which .ci/run could not then trap.)
    RECHNER_CI_JOBS=2 RECHNER_CI_STAGES=$work/$case/stages RECHNER_CI_OUTPUT=$work/$case/output TMPDIR=$work/$case/tmp \
        env --default-signal "$root/.ci/run" >"$work/$case/out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        [[ ! -e $started_marks/x || ! -e $started_marks/y ]] || break
        sleep 0.1
    done
    [[ -e $started_marks/x && -e $started_marks/y ]] || found "$case" "the two stages did not start side by side"
    kill "-$signal" "$pid"
    status=0
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        found "$case" ".ci/run still runs 15 s after SIG$signal"
        kill -KILL "$pid"
    fi
    wait "$pid" || status=$?
    expected=$((128 + $(kill -l "$signal")))
    ((status == expected)) || { found "$case" "exit status $status, not $expected"; show "$case"; }
    left_behind "$case"
done

if ((failures > 0)); then
    echo ".ci/run's tests found what is listed above (FOUND)"
    exit 1
fi
echo ".ci/run's tests: all passed"
