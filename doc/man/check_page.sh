#!/bin/bash
# Checks a manual page: it renders without a single warning, and the piped
# example in it ("$ printf '...' | program") shows exactly what the program
# writes for that input. Tabs and runs of blanks count as one blank, since
# the page can show the program's tabs only as spaces.
#
# usage: check_page.sh PAGE PROGRAM [LAUNCHER...]
# (PROGRAM: the built program, such as bin/porto or bin/porto.wasm;
# LAUNCHER: the command that starts a program of another system, if any)
set -euo pipefail
page=$1
built=$2
launcher=("${@:3}")

warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
    echo "$page: groff warns:"
    echo "$warnings"
    exit 1
fi

rendered=$(groff -k -man -Tutf8 -P-cbou "$page")
command_line=$(grep -E "^ +\\\$ printf '[^']*' \\| [a-z]+\$" <<<"$rendered" || true)
if [[ $(grep -c . <<<"$command_line") -ne 1 ]]; then
    echo "$page: expected exactly one piped example, found:"
    echo "$command_line"
    exit 1
fi
indent=$(sed -E 's/^( *).*/\1/' <<<"$command_line" | wc -c)
indent=$((indent - 1))
input=$(sed -E "s/^ +\\\$ printf '([^']*)' .*/\\1/" <<<"$command_line")
program=$(sed -E 's/.*\| ([a-z]+)$/\1/' <<<"$command_line")
built_name=$(basename "$built")
if [[ ${built_name%.*} != "$program" ]]; then
    echo "$page: the example runs $program, not $built_name"
    exit 1
fi

# One line per line shown; white space folded; trailing empty lines dropped.
normalise() {
    awk '{ gsub(/[ \t]+/, " "); sub(/ $/, ""); lines[NR] = $0; if ($0 != "") last = NR }
         END { for (i = 1; i <= last; i++) print lines[i] }'
}

# The example's output: the lines after the command, up to the first line
# that is indented less than the command (the end of the example).
shown=$(start=$command_line awk -v indent="$indent" '
    found && $0 != "" && match($0, /^ */) && RLENGTH < indent { exit }
    found { print substr($0, indent + 1) }
    $0 == ENVIRON["start"] { found = 1 }' <<<"$rendered" | normalise)

# printf is given the page's input text as its format, as the reader of the
# page would type it; the pattern above admits no other quotes.
# shellcheck disable=SC2059
written=$(printf "$input" | "${launcher[@]}" "$built" | normalise)

if [[ $shown != "$written" ]]; then
    echo "$page: the example for \"printf '$input' | $program\" differs from the program's output"
    diff <(echo "$shown") <(echo "$written") || true
    exit 1
fi
echo "$page: no warnings; the piped example matches $program's output"
