#!/bin/bash
# The shell readers of the tables of cases, in a copy of the folders they
# live in: expand.sh gives every field's bytes, refuses every malformed
# table (saying where, and writing nothing) and a missing or empty list
# of programs; tests/examples.sh gives the worked examples as printf %b
# formats of the same bytes, and fails when there are none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests/cases" "$work/cmake"
cp "$here/expand.sh" "$work/tests/cases/"
cp "$here/../examples.sh" "$work/tests/"
expand=$work/tests/cases/expand.sh
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# Every escape, a continuation, a comment, and a field's default.
cat >"$work/tests/cases/one.cases" <<'EOF'
# A comment.
Case: WorkedExample/Everything
Input: 1\t\\n\x00\xfF\r\n
Output: first\n
# Between a field and its continuation.
 second \\
 n\n
 A:\t\xe4\n
Errors: e
Status: 7
Pause: ends

Case: Suite/Defaults
Output:
EOF
echo one >"$work/cmake/programs.txt"
sh "$expand" "$work/out"
same() {  # file, what it must hold as a printf %b format
    printf '%b' "$2" >"$work/expected"
    cmp -s "$work/expected" "$1" || fail "$1: $(od -An -c "$1"), expected $(od -An -c "$work/expected")"
}
same "$work/out/one/1/name" 'WorkedExample/Everything'
same "$work/out/one/1/input" '1\t\\n\0000\0377\r\n'
same "$work/out/one/1/output" 'first\nsecond \\n\nA:\t\0344\n'
same "$work/out/one/1/errors" 'e'
same "$work/out/one/1/status" '7'
same "$work/out/one/1/pause" 'ends'
for file in input output errors pause; do
    same "$work/out/one/2/$file" ''
done
same "$work/out/one/2/status" '0'
[[ ! -e $work/out/one/3 ]] || fail "a third case"

# examples.sh: the same bytes, as printf %b formats.
# shellcheck disable=SC1091,SC2154
(
    source "$work/tests/examples.sh"
    [[ ${programs[*]} == one ]] || fail "examples.sh: programs ${programs[*]}"
    [[ $(printf '%b.' "${example_input[one]}" | od -An -c) == "$(printf '%b.' '1\t\\n\0000\0377\r\n' | od -An -c)" ]] ||
        fail "examples.sh: input ${example_input[one]}"
    [[ ${example_result[one]} == 'A:\t\xe4' ]] || fail "examples.sh: result ${example_result[one]}"
    exit $failed
) || failed=1

# Each malformed table (a WorkedExample case, then what is wrong).
refused() {  # what, then the table's lines after its worked example
    local what=$1
    shift
    rm -rf "$work/out"
    printf 'Case: WorkedExample/A\nOutput: a\n' >"$work/bad.cases"
    printf '%s\n' "$@" >>"$work/bad.cases"
    if sh "$expand" "$work/out" "$work/bad.cases" 2>"$work/said"; then
        fail "not refused: $what"
    elif [[ -e $work/out ]]; then
        fail "wrote out a refused table: $what"
    elif ! grep -q 'bad\.cases' "$work/said"; then
        fail "$what: refused without naming the table: $(cat "$work/said")"
    fi
}
refused "an unknown escape" '' 'Case: S/B' 'Output: \q'
refused "a short hex escape" '' 'Case: S/B' 'Output: \x4'
refused "a lone backslash at the end" '' 'Case: S/B' "Output: a\\"
refused "a tab" '' 'Case: S/B' $'Output: a\tb'
refused "a CR" '' 'Case: S/B' $'Output: a\r'
refused "a byte above ASCII" '' 'Case: S/B' $'Output: \xe4'
refused "an unknown field" '' 'Case: S/B' 'Outptu: a'
refused "a field twice" '' 'Case: S/B' 'Output: a' 'Output: b'
refused "a case without Case" '' 'Output: a'
refused "a case without Output" '' 'Case: S/B' 'Input: 1'
refused "a name without a suite" '' 'Case: B' 'Output: a'
refused "a name twice" '' 'Case: WorkedExample/A' 'Output: b'
refused "a continuation without a field" '' ' a' 'Case: S/B' 'Output: b'
refused "a line of no kind" '' 'Case: S/B' 'Output: b' 'b'
refused "a status above 255" '' 'Case: S/B' 'Output: b' 'Status: 256'
refused "an unknown pause" '' 'Case: S/B' 'Output: b' 'Pause: wait'
refused "a second worked example" '' 'Case: WorkedExample/B' 'Output: b'
: >"$work/empty.cases"
sh "$expand" "$work/out" "$work/empty.cases" 2>/dev/null && fail "not refused: a table without a case"

# A list of programs that cannot be read, is empty, or names a program
# without a table: expand.sh refuses it, and examples.sh fails.
for kind in missing empty no-table; do
    rm -f "$work/cmake/programs.txt"
    case $kind in
        empty) printf '# no program\n' >"$work/cmake/programs.txt" ;;
        no-table) printf 'one\ntwo\n' >"$work/cmake/programs.txt" ;;
    esac
    sh "$expand" "$work/out" 2>/dev/null && fail "expand.sh: not refused: a list of programs $kind"
    # shellcheck disable=SC1091
    (source "$work/tests/examples.sh" 2>/dev/null) && fail "examples.sh: no failure with a list $kind"
done
exit $failed
