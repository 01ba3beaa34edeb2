#!/bin/bash
# Tests of build.sh, in seconds: it runs on a small checkout of its own
# (a source package of a few files), a mirror that holds nothing but the
# Release files (RECHNER_DEBIAN_MIRROR, file://), and stand-ins earlier on
# PATH for the slow tools: sbuild writes a small package of the host
# architecture with its .changes, .buildinfo and the tests' summary,
# mmdebstrap an empty tarball (and a throwaway system does nothing),
# lintian and autopkgtest pass; dpkg-deb is the real one unless a case
# makes it fail. Each case is a run of build.sh, bounded by timeout:
#
#   case           what goes wrong                   expected
#   passes         nothing                           passes: a package for each architecture,
#                                                    lintian twice, autopkgtest once
#   unpack         dpkg-deb -R fails, so the check   the builds fail, and the check never
#                  for build paths has nothing to    passes: a command that fails stops the
#                  look in                           part it is in, wherever it is
#   lintian        lintian --print-version fails     the check "lintian, Debian 12's" fails
#   reused-number  the Debian 13 chroot's maker      fails at once, the chroot could not be
#                  ends without its tarball, and a   made (a maker's end is not known by
#                  sleep takes its process number    whether its number is in use)
#   packages-only  nothing; --packages-only          passes: the packages, and no lintian,
#                                                    no autopkgtest, no lintian system
#
# It runs in a PID namespace of its own (as root), where the next process
# number can be chosen (/proc/sys/kernel/ns_last_pid), and everything it
# starts ends with it. Its files are in a folder under TMPDIR, removed at
# the end; nothing of the machine is changed.
#
# usage: packaging/apt/build_test.sh
# Needs: git, dpkg-dev, uidmap, zstd, apt (apt-helper); root.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
fail_prefix=FAILED
# shellcheck source=../lib.sh
source "$here/../lib.sh"

if [[ ${1-} != --in-namespace ]]; then
    [[ $(id -u) == 0 ]] || fail "build_test.sh runs as root: it chooses process numbers in a PID namespace of its own"
    exec unshare --pid --fork --mount-proc --kill-child -- "$0" --in-namespace
fi
# Here the namespace's first process, which only the signals that it
# handles reach (unshare ignores them): it ends the build.sh that runs,
# whose own trap removes its temporary files, and removes its own; when it
# ends, everything in the namespace ends.
work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-apt-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=""
trap '[[ -z $build ]] || { kill -TERM "$build"; wait "$build"; }; exit 1' TERM INT HUP
# (The chroots' subordinate ids enter it, as build.sh's temporary files
# are then in its output folders.)
chmod 755 "$work"
native=$(dpkg --print-architecture)
cross=riscv64  # (only Debian 13 has it: two releases, two build chroots)

# The checkout: a source package of a few files, and the table of
# architectures. In a folder whose name holds a space.
checkout="$work/check out"
mkdir -p "$checkout/debian/source" "$checkout/cmake"
cp "$here/../../cmake/architectures.txt" "$here/../../cmake/architectures.sh" "$checkout/cmake/"
echo "3.0 (native)" >"$checkout/debian/source/format"
cat >"$checkout/debian/control" <<'EOF'
Source: rechner
Maintainer: Test <test@example.org>

Package: rechner
Architecture: any
Description: calculators
EOF
cat >"$checkout/debian/changelog" <<'EOF'
rechner (1.0.0) unstable; urgency=medium

  * Test.

 -- Test <test@example.org>  Tue, 15 Dec 2026 12:00:00 +0000
EOF
git -C "$checkout" init -q
git -C "$checkout" add .
git -C "$checkout" -c user.name=Test -c user.email=test@example.org commit -q -m test

# The mirror: Debian 12 without riscv64, Debian 13 with it.
mkdir -p "$work/mirror/dists/bookworm" "$work/mirror/dists/trixie"
echo "Architectures: amd64 arm64 armel armhf i386 mips64el ppc64el s390x" >"$work/mirror/dists/bookworm/Release"
echo "Architectures: amd64 arm64 armel armhf i386 ppc64el riscv64 s390x" >"$work/mirror/dists/trixie/Release"

# The stand-ins. Each says what it was asked for in CALLS; STAND_IN names
# what fails.
bin=$work/bin
mkdir -p "$bin"
cat >"$bin/sbuild" <<'EOF'
#!/bin/bash
set -euo pipefail
for argument; do
    case $argument in
        --host=*) host=${argument#--host=} ;;
        --profiles=*) profiles=${argument#--profiles=} ;;
    esac
done
dsc=${!#}
name=$(sed -n 's/^Source: //p' "$dsc")
version=$(sed -n 's/^Version: //p' "$dsc")
echo "sbuild $host" >>"$CALLS"
tree=$(mktemp -d)
mkdir -p "$tree/DEBIAN" "$tree/usr/bin"
printf '%s\n' "Package: $name" "Version: $version" "Architecture: $host" "Maintainer: Test <test@example.org>" \
    "Depends: libc6 (>= 2.36)" "Description: calculators" >"$tree/DEBIAN/control"
echo "#!/bin/sh" >"$tree/usr/bin/$name"
/usr/bin/dpkg-deb --root-owner-group -b "$tree" "${name}_${version}_$host.deb" >/dev/null
rm -rf "$tree"
echo "Build-Path: /build/$name-Xy12Ab/$name-$version" >"${name}_${version}_$host.buildinfo"
echo "Architecture: $host" >"${name}_${version}_$host.changes"
[[ ,$profiles, == *,nocheck,* ]] || echo "100% tests passed, 0 tests failed out of 5"
EOF
cat >"$bin/mmdebstrap" <<'EOF'
#!/bin/bash
set -euo pipefail
arguments=() variant=""
for argument; do
    case $argument in
        --variant=*) variant=${argument#--variant=} ;;
        -*) ;;
        *) arguments+=("$argument") ;;
    esac
done
release=${arguments[0]} target=${arguments[1]}
if [[ $target == /dev/null ]]; then
    echo "system $release" >>"$CALLS"
    exit
fi
echo "tarball $release $variant" >>"$CALLS"
# Debian 13's build chroot, when it is to fail: its maker ends without
# it, once the test has found the maker.
if [[ $STAND_IN == maker && $release == trixie && $variant == buildd ]]; then
    touch "$CASE/maker-runs"
    until [[ -e $CASE/maker-may-end ]]; do sleep 0.05; done
    exit 1
fi
tar -cf - -T /dev/null | zstd -q >"$target"
EOF
cat >"$bin/lintian" <<'EOF'
#!/bin/bash
if [[ $* == --print-version ]]; then
    [[ $STAND_IN != lintian ]] || { echo "lintian: cannot start" >&2; exit 1; }
    echo 2.116.3
    exit
fi
echo "lintian" >>"$CALLS"
EOF
cat >"$bin/autopkgtest" <<'EOF'
#!/bin/bash
echo "autopkgtest" >>"$CALLS"
echo "autopkgtest [12:00:00]: @@@@@@@@@@@@@@@@@@@@ summary"
echo "dialogues            PASS"
EOF
cat >"$bin/dpkg-deb" <<'EOF'
#!/bin/bash
if [[ $STAND_IN == unpack && $1 == -R ]]; then
    echo "dpkg-deb: error: cannot unpack $2" >&2
    exit 2
fi
exec /usr/bin/dpkg-deb "$@"
EOF
chmod 755 "$bin"/*

# A process (in this namespace) whose command line, its words between
# spaces, matches the pattern.
process_of() {  # pattern
    local process argv
    for process in /proc/[0-9]*; do
        mapfile -d '' -t argv 2>/dev/null <"$process/cmdline" || continue
        # shellcheck disable=SC2053 # (a pattern)
        if [[ " ${argv[*]} " == $1 ]]; then
            echo "${process#/proc/}"
            return
        fi
    done
    return 1
}
parent_of() {  # process
    local key value
    while read -r key value; do
        [[ $key != PPid: ]] || { echo "$value"; return; }
    done <"/proc/$1/status"
}
# The maker of Debian 13's chroot, once its mmdebstrap runs: build.sh's
# child (build.sh is timeout's) on the way up from that mmdebstrap. Once
# it has ended, a sleep takes its number; the number is written to
# "reused".
reuse_the_makers_number() {  # case's-folder timeout's-process
    local folder=$1 timeout=$2 process parent="" chain maker tries sleeper
    until [[ -e $folder/maker-runs ]]; do
        ((SECONDS < deadline)) || return 0
        sleep 0.05
    done
    process=$(process_of '* --variant=buildd * trixie *') || return 0
    chain=("$process")
    until parent=$(parent_of "${chain[-1]}") && [[ $parent == "$timeout" ]]; do
        [[ -n $parent && ${#chain[@]} -lt 20 ]] || return 0
        chain+=("$parent")
    done
    ((${#chain[@]} >= 2)) || return 0
    maker=${chain[-2]}
    touch "$folder/maker-may-end"
    # (Busy: build.sh may look as soon as its process has been reaped.)
    while [[ -e /proc/$maker ]]; do
        ((SECONDS < deadline)) || return 0
    done
    for ((tries = 0; tries < 100; tries++)); do
        echo $((maker - 1)) >/proc/sys/kernel/ns_last_pid
        sleep 60 &
        sleeper=$!
        if ((sleeper == maker)); then
            echo "$maker" >"$folder/reused"
            return
        fi
        # (KILL: until it runs sleep, it is a copy of this shell, with its
        # traps. Waited for, so that bash does not report it.)
        kill -KILL "$sleeper"
        wait "$sleeper" 2>/dev/null || true
    done
}

# What the stand-ins were asked for, one line each, such as "2 lintian".
tally() {
    LC_ALL=C sort | uniq -c | sed 's/^ *//' | paste -sd, -
}

failures=0
found() {  # case what
    echo "FOUND: $1: $2"
    failures=$((failures + 1))
}
# case | build.sh's option | what fails | architectures | expected, and for a failure what it says | what it must not say
cases=(
    "passes|||$native $cross|passed|"
    "unpack||unpack|$native $cross|failed: the builds for $native $cross failed|no build path in it"
    "lintian||lintian|$native $cross|failed: failed: lintian, Debian 12's|"
    "reused-number||maker|$cross|failed: trixie-$native.tar.zst could not be made|"
    "packages-only|--packages-only||$native $cross|packages|"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name option fails architectures expected never <<<"$row"
    folder=$work/$name
    mkdir -p "$folder"
    touch "$folder/calls"
    deadline=$((SECONDS + 20))
    status=0
    # shellcheck disable=SC2086 # (the option: none, or one word)
    env -u DEB_BUILD_OPTIONS -u RECHNER_APT_LANES PATH="$bin:$PATH" CALLS="$folder/calls" CASE="$folder" STAND_IN="$fails" \
        RECHNER_DEBIAN_MIRROR="file://$work/mirror" RECHNER_APT_ARCHITECTURES="$architectures" \
        timeout -k 5 20 "$here/build.sh" $option "$checkout" "$folder/output" >"$folder/log" 2>&1 &
    build=$!
    if [[ $fails == maker ]]; then
        reuse_the_makers_number "$folder" "$build"
    fi
    wait "$build" || status=$?
    build=""
    output=$(cat "$folder/log")
    calls=$(tally <"$folder/calls")
    if ((status == 124)); then
        reused=""
        [[ ! -f $folder/reused ]] || reused=", the maker's number $(cat "$folder/reused") a sleep's"
        found "$name" "build.sh did not end in 20 s (stand-ins called: $calls$reused): $(tail -n 3 <<<"$output")"
        continue
    fi
    case $expected in
        passed | packages)
            if ((status != 0)); then
                found "$name" "build.sh failed: $(tail -n 20 <<<"$output")"
                continue
            fi
            for debian in $architectures; do
                [[ -f $folder/output/packages/rechner_1.0.0_$debian.deb ]] || found "$name" "no $debian package"
            done
            # (Each release's build chroot, and Debian 13's lintian system;
            # Debian 12's lintian is lintian, Debian 13's in a system.)
            wanted=("sbuild $native" "sbuild $cross" "tarball bookworm buildd" "tarball trixie buildd")
            [[ $expected != passed ]] || wanted+=("tarball trixie apt" lintian "system trixie" autopkgtest)
            want=$(printf '%s\n' "${wanted[@]}" | tally)
            if [[ $calls == "$want" ]]; then
                echo "$name: passed; the stand-ins were called for: $calls"
            else
                found "$name" "the stand-ins were called for: $calls; not for: $want"
            fi
            ;;
        failed:*)
            message=${expected#failed: }
            if ((status == 0)); then
                found "$name" "build.sh passed (stand-ins called: $calls)"
            elif [[ $output != *"$message"* ]]; then
                found "$name" "build.sh failed (status $status), but did not say '$message': $(tail -n 20 <<<"$output")"
            elif [[ -n $never && $output == *"$never"* ]]; then
                found "$name" "build.sh failed, but said '$(grep -F -m 1 -- "$never" <<<"$output")'"
            elif [[ $fails == maker && ! -f $folder/reused ]]; then
                found "$name" "no sleep took the maker's process number: the case shows nothing"
            else
                echo "$name: failed at once, as expected: $(grep -F -m 1 -- "$message" <<<"$output")"
            fi
            ;;
    esac
done
if ((failures)); then
    echo "FAILED: $failures cases found something"
    exit 1
fi
echo "every case passed"
