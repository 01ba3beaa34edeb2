#!/bin/bash
# Runs a command with subordinate user and group ids for the user who runs
# it: sbuild, mmdebstrap (unshare mode) and autopkgtest-virt-unshare work
# in a user namespace, whose ids newuidmap and newgidmap take from the
# user's entries in /etc/subuid and /etc/subgid.
#
# With an entry in both files the command runs as it is. Without one (root
# on a CI machine has none), and as root, the command runs in a private
# mount namespace (unshare --mount) in which a copy of each file, with an
# entry for the user added, is bind-mounted over it. The files themselves
# are never changed, and the namespace, with its mounts, ends with the
# command: a command that is killed leaves nothing behind. It is a process
# namespace of its own too, so that what the command started (such as
# sbuild's builds, which run in sessions of their own) ends with it, and
# with unshare when that is killed (--kill-child).
#
# The range added is one that no entry of the machine's files uses, above
# every range that Debian hands out to users (useradd's SUB_UID_MAX and
# SUB_GID_MAX, 600100000): from 1000000000, 65536 ids.
#
# usage: with_subids.sh COMMAND [ARGUMENT...]
set -euo pipefail
# (For fail, whose messages name this script.)
# shellcheck source=../lib.sh
source "$(dirname "$0")/../lib.sh"

if [[ ${1-} == --mounted ]]; then
    # In the private mount namespace: the copies over the files.
    user=$2 start=$3 count=$4
    shift 4
    for ids in /etc/subuid /etc/subgid; do
        copy=$(mktemp "${TMPDIR:-/tmp}/rechner-$(basename "$ids").XXXXXX")
        { cat "$ids" 2>/dev/null || true; echo "$user:$start:$count"; } >"$copy"
        chmod 644 "$copy"
        [[ -e $ids ]] || fail "$ids is missing"
        mount --bind "$copy" "$ids"
        rm -f "$copy"
    done
    # (Not exec: this shell, the namespace's first process, stays, and
    # when it ends, everything else in the namespace ends.)
    "$@"
    exit
fi

[[ $# -ge 1 ]] || fail "usage: with_subids.sh COMMAND [ARGUMENT...]"
user=$(id -un)
if grep -q "^$user:" /etc/subuid 2>/dev/null && grep -q "^$user:" /etc/subgid 2>/dev/null; then
    exec "$@"
fi
[[ $(id -u) == 0 ]] ||
    fail "/etc/subuid or /etc/subgid has no entry for $user, which building and testing in a" \
        "user namespace needs; add one with: sudo usermod --add-subuids 100000-165535" \
        "--add-subgids 100000-165535 $user"

# The first range of 65536 ids from 1000000000 that overlaps no entry.
count=65536
start=1000000000
overlaps() {  # start: whether [start, start + count) meets an entry of either file
    local first number
    while IFS=: read -r _ first number; do
        [[ $first =~ ^[0-9]+$ && $number =~ ^[0-9]+$ ]] || continue
        if ((first < $1 + count && $1 < first + number)); then
            return 0
        fi
    done < <(cat /etc/subuid /etc/subgid 2>/dev/null)
    return 1
}
while overlaps "$start"; do
    start=$((start + count))
done
((start + count <= 4294967295)) || fail "no free range of subordinate ids"
exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- "$0" --mounted "$user" "$start" "$count" "$@"
