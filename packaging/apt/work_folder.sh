#!/bin/bash
# Prints the folder for packaging/apt/build.sh's temporary files: sbuild's
# and autopkgtest's unpacked chroots, in which the chroot's root is a
# subordinate id (with_subids.sh), nobody on this machine, which must be
# able to enter the folder and every folder above it.
#
# That is OUTPUT-FOLDER/tmp when such an id can enter the output folder:
# what a killed build leaves there is cleared by the next one. When it
# cannot (a clone under /root, or in a folder made by mktemp -d, mode
# 0700, or any folder above that lets no one else in), or when the output
# folder's path holds white space (autopkgtest hands paths in its
# temporary folder to its virt server split at white space), a new folder
# (mode 0755) under TMPDIR, or /tmp when TMPDIR is no such folder either,
# which the caller removes when it ends. Fails when there is no such
# folder, saying why.
#
# usage: work_folder.sh OUTPUT-FOLDER
#        work_folder.sh --enters FOLDER   whether such an id can enter it
set -euo pipefail
# shellcheck source=../lib.sh
source "$(dirname "$0")/../lib.sh"
# Tried as the id itself: the root of a user namespace that maps it (as
# sbuild's and autopkgtest's do), on folders that belong to this user.
enters() {  # folder
    "${with_subids[@]}" unshare --map-users=auto --map-groups=auto --setuid 0 --setgid 0 \
        test -x "$1" 2>/dev/null
}

case ${1-} in
    --enters)
        (($# == 2)) || fail "usage: work_folder.sh --enters FOLDER"
        enters "$2"
        exit
        ;;
    -*) fail "usage: work_folder.sh OUTPUT-FOLDER" ;;
esac
(($# == 1)) || fail "usage: work_folder.sh OUTPUT-FOLDER"
output=$(cd "$1" && pwd)
if [[ $output != *[[:space:]]* ]] && enters "$output"; then
    echo "$output/tmp"
    exit
fi
for base in "${TMPDIR:-/tmp}" /tmp; do
    if [[ -d $base && $base != *[[:space:]]* ]] && enters "$base"; then
        folder=$(mktemp -d "$base/rechner-apt.XXXXXX")
        chmod 755 "$folder"
        echo "$folder"
        exit
    fi
done
fail "the chroots' subordinate ids can enter neither $output nor ${TMPDIR:-/tmp} nor /tmp," \
    "or their paths hold white space (each folder on the way must let others in: chmod o+x)"
