# shellcheck shell=bash disable=SC2154
# (SC2154: root is the caller's.)
# What the release checks (check.sh, check_series.sh) share: the server's
# switch, the throwaway Debian systems and piuparts. Sourced after the
# caller has set root (the checkout).

fail_prefix=FAILED
# shellcheck source=../lib.sh
source "$root/packaging/lib.sh"
# A command that fails and so ends the script is named (errexit alone
# would end it without a word); the script sets errtrace (-E), so that
# this holds in its functions too. (Not in a subshell, whose failure its
# shell sees.)
trap 'status=$?; ((BASH_SUBSHELL)) || echo "${0##*/}: line $LINENO: $BASH_COMMAND: exit status $status" >&2' ERR

# The address that a release tree was made for, from its apt entry, as apt
# reads it: it must be on this machine (the release made with
# RECHNER_PUBLIC_URL=http://127.0.0.1:PORT/PATH/). Sets CHECK_PORT, the
# server's port (the tree's, or RECHNER_CHECK_PORT: a throwaway system
# reaches it through a lane, whatever port its apt entry names), CHECK_URL
# (the address of the tree at that port; exported, for the throwaway
# systems) and served_path.
address_of_tree() {  # tree
    local apt_url
    apt_url=$(sed -n 's/^URIs: *//p' "$1/apt/rechner.sources")
    [[ $apt_url =~ ^http://127\.0\.0\.1:([0-9]+)(/.*/)?apt/$ ]] ||
        fail "apt/rechner.sources names $apt_url, not an address on this machine: make the release to check" \
            "with RECHNER_PUBLIC_URL=http://127.0.0.1:PORT/PATH/"
    export CHECK_PORT=${RECHNER_CHECK_PORT:-${BASH_REMATCH[1]}}
    served_path=${BASH_REMATCH[2]:-/}
    export CHECK_URL=http://127.0.0.1:$CHECK_PORT$served_path
}

# Starts the server (serve.mjs) at CHECK_PORT and served_path, serving the
# first tree, with a lane for each throwaway system of systems_side_by_side
# (the ports after CHECK_PORT); it ends when the caller does (its standard
# input is a pipe from it). Sets server_pid.
start_server() {  # name=folder...
    local line
    coproc server {
        exec node "$root/packaging/release/serve.mjs" "$CHECK_PORT,$((CHECK_PORT + 1)),$((CHECK_PORT + 2))" "$served_path" "$@" 2>&1
    }
    read -r -t 10 line <&"${server[0]}" || fail "the server did not start"
    # (Anything else is its error: the port taken, say.)
    [[ $line == serving* ]] || fail "the server did not start: $line $(timeout 1 cat <&"${server[0]}" || true)"
    echo "$line"
    # shellcheck disable=SC2034 # (the caller's, to stop it)
    server_pid=$server_PID
}

# Asks the server (serve.mjs) to serve another of its trees: in the lane
# of the throwaway system that asks (CHECK_LANE), or to everyone else.
serve() {  # tree
    local response
    exec 3<>"/dev/tcp/127.0.0.1/${CHECK_LANE:-$CHECK_PORT}"
    printf 'GET /.check/serve/%s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&3
    response=$(cat <&3)
    exec 3>&-
    [[ $response == "HTTP/1.1 200"* ]] || fail "the server does not serve $1: $response"
}

# How long each part took, said at the end (timings).
timings=()
timed() {  # what started-at
    timings+=("$(printf '%-68s %4d s' "$1" $((SECONDS - $2)))")
}

# The newest version of rechner for this machine's architecture in a
# tree's pool (which holds every version released), as dpkg orders
# versions; nothing when it holds none.
newest_in() {  # tree
    local deb found newest=
    for deb in "$1/apt/pool/main/r/rechner/rechner_"*"_$(dpkg --print-architecture).deb"; do
        [[ -f $deb ]] || continue
        found=$(dpkg-deb -f "$deb" Version)
        if [[ -z $newest ]] || dpkg --compare-versions "$found" gt "$newest"; then
            newest=$found
        fi
    done
    echo "$newest"
}

# A file's byte at an offset changed to another value: a tampered file.
change_one_byte_at() {  # file offset
    local byte
    byte=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
    # shellcheck disable=SC2059 # (the format is the byte)
    printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# The throwaway systems' tarballs, kept between runs (delete them to start
# afresh).
systems=$root/build/release-check/systems
# piuparts' chroot of Debian 12 for an architecture, made when missing.
piuparts_tarball() {  # architecture: its path
    local tarball=$systems/piuparts-bookworm-$1.tar.gz
    debian_tarball "$tarball" bookworm --variant=minbase --architectures="$1"
    echo "$tarball"
}
# The architectures that piuparts checks here: this machine's, and i386 on
# an amd64 kernel built with 32-bit support (most are; a kernel without it
# runs no i386 program, and that is said).
piuparts_architectures() {
    local build_architecture
    build_architecture=$(dpkg --print-architecture)
    echo "$build_architecture"
    if [[ $build_architecture == amd64 ]]; then
        if arch-test -n i386 >/dev/null 2>&1; then
            echo i386
        else
            echo "piuparts on i386 left out: this kernel runs no i386 program (arch-test -n i386)" >&2
        fi
    fi
}
# Their systems, made when missing.
piuparts_systems() {
    local architecture
    for architecture in $(piuparts_architectures 2>/dev/null); do
        piuparts_tarball "$architecture" >/dev/null
    done
}

# In a throwaway system of a lane (CHECK_LANE): its apt and wget fetch
# from this machine through the lane's port, which serves the tree that
# this system chose. (apt: for 127.0.0.1 alone; wget: from a startup file
# of its own, which no package owns.)
use_lane() {  # system
    [[ -n ${CHECK_LANE-} ]] || return 0
    echo "Acquire::http::Proxy::127.0.0.1 \"http://127.0.0.1:$CHECK_LANE/\";" >"$1/etc/apt/apt.conf.d/00rechner-check-lane"
    printf 'http_proxy = http://127.0.0.1:%s/\nuse_proxy = on\n' "$CHECK_LANE" >"$1/tmp/rechner-check-wgetrc"
    export WGETRC=/tmp/rechner-check-wgetrc
}

# The checks side by side where the cores allow (four or more), else one
# after the other (start and finish, packaging/lib.sh).
(($(nproc) >= 4)) || side_by_side=1
# parts FOLDER FUNCTION NAME...: FUNCTION NAME for each NAME, side by side,
# its output in FOLDER/NAME.out, shown in order as each ends; fails naming
# those that failed.
parts() {  # folder function name...
    local folder=$1 function=$2 name status failed=()
    shift 2
    for name; do
        start "$name" "$folder/$name.out" "$function" "$name"
    done
    for name; do
        status=0
        finish "$name" || status=$?
        cat "$folder/$name.out"
        ((status == 0)) || failed+=("$name")
    done
    ((${#failed[@]} == 0)) || fail "$function: ${failed[*]}"
}

# Runs SCRIPT (in_throwaway_system) in a throwaway Debian 12 and a Debian
# 13 system, side by side where the cores allow, each in a lane of the
# server; each one's output is said when it ends.
system_in_lane() {  # lane release script
    export CHECK_LANE=$1
    in_throwaway_system "$2" "$3"
}
systems_side_by_side() {  # script log-folder
    system_script=$1 parts "$2" system_part bookworm trixie
}
system_part() {  # release
    local lane=$((CHECK_PORT + 1))
    [[ $1 == bookworm ]] || lane=$((CHECK_PORT + 2))
    echo "--- apt: a throwaway Debian system ($1)"
    system_in_lane "$lane" "$1" "$system_script"
}

# Runs `bash SCRIPT --in-system FOLDER` as the root of a throwaway Debian
# system of the release (in a user namespace; it shares this machine's
# network), which is gone when it ends: the apt build's chroot of the
# release when it is there (a Debian system with apt), or a Debian system
# of its own.
in_throwaway_system() {  # release script
    local release=$1 script=$2 architecture tarball
    architecture=$(dpkg --print-architecture)
    tarball=$root/build/apt/chroots/$release-$architecture.tar.zst
    if [[ ! -f $tarball ]]; then
        tarball=$systems/$release-$architecture.tar.zst
        debian_tarball "$tarball" "$release" --variant=apt --skip=output/dev
    fi
    # (The hook's path quoted: mmdebstrap hands a hook to sh.)
    in_debian_system "$tarball" "$release" --customize-hook="bash $(printf '%q' "$script") --in-system \"\$1\""
}

# piuparts on a package in a Debian 12 chroot: install, upgrade from the
# older version that the served repository offers, purge. Its folders
# (TMPDIR, the keys' folder) must hold no white space in their paths.
piuparts_upgrade() {  # architecture deb repository-url keyring log
    local architecture=$1 deb=$2 url=$3 keyring=$4 log=$5 tarball keys
    tarball=$(piuparts_tarball "$architecture")
    # The older version comes from the served repository, checked with its
    # key, which piuparts' chroot sees through a bind mount.
    keys=$(mktemp -d)
    chmod 755 "$keys"
    cp "$keyring" "$keys/rechner-archive-keyring.gpg"
    # In a private mount and process namespace: its mounts and whatever it
    # runs end with it, however it ends.
    if ! unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- piuparts \
        --basetgz="$tarball" --distribution=bookworm --arch="$architecture" --mirror="$debian_mirror main" \
        --tmpdir="$TMPDIR" --bindmount="$keys" \
        --extra-repo="deb [signed-by=$keys/rechner-archive-keyring.gpg] $url stable main" \
        --log-file="$log" "$deb" >/dev/null 2>&1; then
        tail -n 40 "$log"
        fail "piuparts on $(basename "$deb") (log: $log)"
    fi
    rm -rf "$keys"
    # (piuparts passes without the upgrade test when apt knows no older
    # version: that is a failure here.)
    grep -q "PASS: Installation, upgrade and purging tests" "$log" ||
        fail "piuparts did not test the upgrade of $(basename "$deb") (log: $log)"
    grep -E "INFO: (Installation of|PASS)" "$log" | cut -c 1-160
}
