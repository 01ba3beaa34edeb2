#!/bin/bash
# Prints the version of the sources: that of NEWS.md's newest heading,
# "## VERSION (YYYY-MM-DD)", where VERSION is MAJOR.MINOR.PATCH, as the
# build reads it (CMakeLists.txt) and every release script takes it. The
# newest heading is the first one that begins with "## ", whatever it
# holds: one of another form is refused, never passed over for an older
# one below it. Bash alone (sign.sh reads it while its key is there).
#
# usage: packaging/version.sh [--date | --all] [NEWS-FILE]   (the checkout's NEWS.md)
#   --date   the newest heading's day instead
#   --all    every heading's version, newest first (each of that form)
set -euo pipefail
what=version
case ${1-} in
    --date | --all) what=${1#--}; shift ;;
esac
if [[ ${1-} == -* || $# -gt 1 ]]; then
    echo "usage: packaging/version.sh [--date | --all] [NEWS-FILE]" >&2
    exit 2
fi
news=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/NEWS.md}
[[ -f $news ]] || { echo "version.sh: no $news" >&2; exit 1; }
found=0
while IFS= read -r line || [[ -n $line ]]; do
    [[ $line == "## "* ]] || continue
    if [[ ! $line =~ ^##\ ([0-9]+\.[0-9]+\.[0-9]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
        echo "version.sh: a heading of $news is '$line', not '## MAJOR.MINOR.PATCH (YYYY-MM-DD)'" >&2
        exit 1
    fi
    found=$((found + 1))
    case $what in
        version) echo "${BASH_REMATCH[1]}"; exit 0 ;;
        date) echo "${BASH_REMATCH[2]}"; exit 0 ;;
        all) echo "${BASH_REMATCH[1]}" ;;
    esac
done <"$news"
((found)) || { echo "version.sh: $news has no heading '## VERSION (YYYY-MM-DD)'" >&2; exit 1; }
