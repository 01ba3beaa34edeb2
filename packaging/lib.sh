# shellcheck shell=bash disable=SC2034 # (sets what its callers read: finished, with_subids)
# What the packaging scripts, the release's checks and the code host's
# jobs share, sourced by each (bash alone: nothing runs while it is
# sourced but cd):
#
#   fail MESSAGE...      says the message on standard error, after
#                        fail_prefix (the script's name unless the script
#                        sets it), and ends the script with status 1
#   fingerprints, subkey_fingerprints
#                        the fingerprints in gpg's --with-colons listing
#                        on standard input: each primary key's (pub, sec),
#                        or each subkey's (sub, ssb), in order; bash alone,
#                        as sign.sh runs nothing else while its key is
#                        there
#   debian_tarball FILE RELEASE [MMDEBSTRAP-OPTION...]
#                        a Debian system's tarball, made by mmdebstrap in
#                        a user namespace when FILE is missing (its format
#                        from FILE's ending), from Debian's archive
#   in_debian_system [--into FILE] TARBALL RELEASE [MMDEBSTRAP-OPTION...]
#                        a throwaway system unpacked from the tarball, in
#                        a user namespace, that runs the hooks given
#                        (--customize-hook="..."; the system's folder is
#                        the hook's $1) and is gone when they end; with
#                        --into, kept as the tarball FILE as they left it
#   start NAME OUTPUT COMMAND...
#   finish NAME, finish_any
#                        commands side by side: start runs the command in
#                        the background, its output in the file OUTPUT,
#                        with errexit in force in it (which a command of an
#                        && or || list, such as `(cmd) || failed`, turns
#                        off for everything that it runs), and at most
#                        side_by_side of them at once (start waits for a
#                        place; 0: no limit); finish waits for the named
#                        one and returns its exit status; finish_any waits
#                        for the next one to end, named in `finished`, and
#                        returns its status. Each writes its status as it
#                        ends (OUTPUT.status), and is never known by its
#                        number alone: that is another process's once its
#                        own has ended, and what wait kept of it is lost
#                        then
#   remove_folder FOLDER removes a folder, though a user namespace's ids
#                        own some of it
#   hold LOCK COMMAND..., await LOCK
#                        a command that others wait for, known by a lock
#                        that it holds while it, or anything it started,
#                        runs (flock; the kernel lets it go however they
#                        end): hold starts the command in the background
#                        with the lock taken; await waits until it is
#                        free (from any process, a subshell too)
#
# Environment: RECHNER_DEBIAN_MIRROR, Debian's archive
# (http://deb.debian.org/debian).

if [[ ${BASH_SOURCE[0]} == */* ]]; then
    packaging_folder=$(cd "${BASH_SOURCE[0]%/*}" && pwd)
else
    packaging_folder=$PWD
fi
debian_mirror=${RECHNER_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# What gives a user without subordinate ids some (root, on most machines).
with_subids=("$packaging_folder/apt/with_subids.sh")

fail() {
    echo "${fail_prefix:-${0##*/}}: $*" >&2
    exit 1
}

fingerprints() { fingerprints_of primary; }
subkey_fingerprints() { fingerprints_of subkey; }
fingerprints_of() {  # primary|subkey
    local want=$1 kind="" line fields
    while IFS= read -r line; do
        IFS=: read -r -a fields <<<"$line"
        case ${fields[0]-} in
            pub | sec) kind=primary ;;
            sub | ssb) kind=subkey ;;
            fpr)
                [[ $kind != "$want" ]] || echo "${fields[9]}"
                kind=""
                ;;
        esac
    done
}

debian_tarball() {  # file release mmdebstrap-option...
    local tarball=$1 release=$2 made=$SECONDS
    shift 2
    [[ ! -f $tarball ]] || return 0
    mkdir -p "$(dirname "$tarball")"
    # (Unfinished under another name, so that a killed run leaves none.
    # mmdebstrap takes the format from the name's ending.)
    local unfinished=${tarball%/*}/unfinished.${tarball##*/}
    "${with_subids[@]}" mmdebstrap --quiet --mode=unshare --aptopt='Acquire::Languages "none"' "$@" \
        "$release" "$unfinished" "deb $debian_mirror $release main" >&2
    mv "$unfinished" "$tarball"
    echo "${tarball##*/}: made in $((SECONDS - made)) s" >&2
}

in_debian_system() {  # [--into file] tarball release mmdebstrap-option...
    local into=/dev/null
    if [[ $1 == --into ]]; then
        into=$2
        shift 2
    fi
    local tarball=$1 release=$2 unpack
    shift 2
    # (A tarball made with --skip=output/dev has no /dev, which mmdebstrap
    # fills. The path quoted: mmdebstrap hands a hook to sh. zstd reads no
    # symbolic link.)
    tarball=$(readlink -f "$tarball")
    case $tarball in
        *.zst) unpack="zstd -dc $(printf '%q' "$tarball") | tar -C \"\$1\" -xf -" ;;
        *) unpack="tar -C \"\$1\" -xf $(printf '%q' "$tarball")" ;;
    esac
    "${with_subids[@]}" mmdebstrap --quiet --mode=unshare --variant=custom --skip=update,cleanup \
        --setup-hook="$unpack && mkdir -p \"\$1/dev\"" "$@" "$release" "$into"
}

declare -A side_pid=() side_said=() side_status=()
side_by_side=${side_by_side:-0}
finished=""
start() {  # name output command...
    # (No variable of its own: the command would see it.)
    while ((side_by_side > 0 && ${#side_pid[@]} >= side_by_side)); do
        finish_any || true
    done
    # In the background, not in a list: errexit holds in what it runs,
    # which starts with none of this shell's to wait for. Its exit status
    # goes to OUTPUT.status as it ends: what wait keeps of a child that
    # ended long ago is lost once another child has its number.
    rm -f "$2.status"
    {
        # shellcheck disable=SC2064 # (the file's name now)
        trap "echo \"\$?\" >$(printf '%q' "$2.status")" EXIT
        side_pid=() side_said=() side_status=()
        "${@:3}"
    } >"$2" 2>&1 &
    side_pid[$1]=$!
    side_said[$1]=$2.status
    unset 'side_status[$1]'
}
# (A job that has said its status has ended, and its number may be
# another's already: wait is given the numbers of those that have not,
# which are theirs while they run. One killed outright says nothing: what
# wait says of it then stands.)
finish_any() {
    local name pid unsaid
    ((${#side_pid[@]})) || { echo "finish_any: nothing runs" >&2; return 127; }
    while :; do
        unsaid=()
        for name in "${!side_pid[@]}"; do
            if [[ -f ${side_said[$name]} ]]; then
                finished=$name
                finish "$name"
                return
            fi
            unsaid+=("${side_pid[$name]}")
        done
        pid=""
        wait -n -p pid "${unsaid[@]}" 2>/dev/null || true
        if [[ -z $pid ]]; then
            # (Wait knows none of them any more: each has ended.)
            for name in "${!side_pid[@]}"; do
                [[ -f ${side_said[$name]} ]] || echo 137 >"${side_said[$name]}"
            done
        fi
    done
}
finish() {  # name
    local status=137
    if [[ -n ${side_pid[$1]-} ]]; then
        [[ -f ${side_said[$1]} ]] || wait "${side_pid[$1]}" 2>/dev/null || status=$?
        [[ ! -f ${side_said[$1]} ]] || status=$(<"${side_said[$1]}")
        side_status[$1]=$status
        unset 'side_pid[$1]'
    fi
    [[ -n ${side_status[$1]-} ]] || { echo "finish: $1 was never started" >&2; return 127; }
    return "${side_status[$1]}"
}

remove_folder() {  # folder
    rm -rf "$1" 2>/dev/null || "${with_subids[@]}" unshare --map-auto --map-root-user rm -rf "$1"
}

hold() {  # lock command...
    # The lock taken here, before the command starts, so that no one who
    # awaits it finds it free too early; the command's copy of the open
    # file keeps it, and this shell's goes. (No variable of its own that
    # the command would see but hold_fd.)
    exec {hold_fd}>"$1"
    flock "$hold_fd"
    "${@:2}" &
    exec {hold_fd}>&-
}
await() {  # lock
    flock "$1" true
}
