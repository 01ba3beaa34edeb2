#!/bin/bash
# Checks where packaging/apt/build.sh puts its temporary files (the
# unpacked chroots, whose root is a subordinate id: work_folder.sh), for
# output folders below folders of each mode: in the output folder when the
# chroots' root can enter it, elsewhere when it cannot, and always in a
# folder that it can enter, tried as that id, and whose path holds no
# white space. (A clone under /root, or in a folder made by mktemp -d,
# mode 0700, once failed every build.)
#
# usage: check_work_folder.sh
# Needs: uidmap; subordinate ids for the user who runs it, or root
# (with_subids.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail_prefix=FAILED
# shellcheck source=../lib.sh
source "$here/../lib.sh"
# (The folders below one that everyone can enter.)
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
chmod 755 "$top"
"$here/work_folder.sh" --enters "$top" ||
    fail "the chroots' subordinate ids cannot enter $top: no folder to check in"

cases=(
    # mode of the folder above the output folder, where the files go
    "755 output"     # the usual: the output folder's tmp/
    "711 output"     # others may enter, not list: enough
    "700 elsewhere"  # /root, mktemp -d
    "750 elsewhere"  # the owner's group only
    "701 output"     # others may enter, though the group may not
)
for case in "${cases[@]}"; do
    read -r mode expected <<<"$case"
    above=$top/above-$mode
    mkdir -p "$above/clone/build/apt"
    chmod "$mode" "$above"
    output=$above/clone/build/apt
    folder=$("$here/work_folder.sh" "$output") || fail "$mode: work_folder.sh failed"
    [[ -n $folder ]] || fail "$mode: work_folder.sh printed no folder"
    mkdir -p "$folder"
    chmod 755 "$folder"
    case $expected in
        output)
            [[ $folder == "$output/tmp" ]] || fail "$mode: $folder, not $output/tmp"
            ;;
        elsewhere)
            [[ $folder != "$above"/* ]] || fail "$mode: $folder, which the chroots' root cannot enter"
            ;;
    esac
    "$here/work_folder.sh" --enters "$folder" || fail "$mode: the chroots' root cannot enter $folder"
    echo "output folder below a folder of mode $mode: temporary files in $expected (${folder/#"$top"/TOP}), which the chroots' root enters"
    [[ $folder == "$output/tmp" ]] || rm -rf "$folder"
done
# An output folder whose path holds a space (autopkgtest would split it):
# elsewhere, in a path without white space.
output=$top/"with space"/clone/build/apt
mkdir -p "$output"
folder=$("$here/work_folder.sh" "$output") || fail "a space: work_folder.sh failed"
[[ $folder != "$top/with space"/* && $folder != *[[:space:]]* ]] ||
    fail "a space: $folder, whose path autopkgtest would split"
rm -rf "$folder"
echo "an output folder whose path holds a space: temporary files elsewhere, in a path without white space"
# With TMPDIR below a closed folder too, the folder is in /tmp.
output=$top/above-700/clone/build/apt
folder=$(TMPDIR=$top/above-700 "$here/work_folder.sh" "$output") || fail "TMPDIR closed: work_folder.sh failed"
[[ $folder == /tmp/* ]] || fail "TMPDIR closed: $folder, not in /tmp"
"$here/work_folder.sh" --enters "$folder" || fail "TMPDIR closed: the chroots' root cannot enter $folder"
rm -rf "$folder"
echo "TMPDIR below a closed folder as well: temporary files in /tmp, which the chroots' root enters"
echo "every case passed"
