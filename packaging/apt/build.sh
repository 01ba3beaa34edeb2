#!/bin/bash
# Builds the Debian packages of the calculators into a folder (CI:
# build/apt), which the release (packaging/release/make.sh) makes its apt
# repository of:
#
#   packages/                      the source package, a binary package for
#                                  each architecture, their .changes and
#                                  .buildinfo files, build logs, and the
#                                  lintian and autopkgtest logs
#   chroots/                       the chroot tarballs (made when missing;
#                                  delete them to start afresh)
#
# Each package has a stamp beside it, PACKAGE.commit: the commit it is
# made from, as cmake/source_commit.cmake stamps CPack's.
#
# The source package is made from the commit that SOURCE-FOLDER has out
# (source_package.sh: git archive of HEAD), never from its work tree; from
# it, with sbuild, a package for every Linux architecture of
# cmake/architectures.txt, each in a fresh chroot that holds nothing but
# build-essential and the package's Build-Depends: natively for this
# machine's architecture, and as a Debian cross build (the cross build
# profile) for the others, with every test run through QEMU. Each is built
# against the oldest Debian release that has its architecture (Debian 12;
# riscv64 only from Debian 13), so that it installs on that release and on
# every later one. A build fails unless its tests ran (they are left out
# only when DEB_BUILD_OPTIONS asks for nocheck), and each package must hold
# no path of the folders it was built in.
#
# Then lintian checks every package twice, with Debian 12's lintian (this
# machine's) and with Debian 13's (in a throwaway Debian 13 system);
# autopkgtest runs debian/tests against this machine's package in a
# throwaway Debian system (autopkgtest-virt-unshare).
#
# With --packages-only, the source package and every architecture's
# package and nothing else: no lintian, no autopkgtest, no lintian system.
# With DEB_BUILD_OPTIONS=nocheck too, that is an independent rebuild, to
# compare byte for byte with the published packages (a nocheck build
# gives the same .deb as one that runs the tests).
#
# What a run has made already is not made again: a package whose source
# package, chroot, sbuild settings, arguments and options are the same as
# when it was built is kept (it passed the checks then), and so are
# lintian's and autopkgtest's results for the same packages.
#
# The builds run side by side, as many at once as the machine's cores and
# memory allow (at least two: while one waits for downloads or unpacks,
# the other compiles), each compiling with its share of the cores; the
# chroots are made meanwhile, each build waiting only for its own.
# autopkgtest runs as soon as this machine's package is built, and the two
# lintian checks side by side once every package is. A failure anywhere in
# a build or a check fails that part, and the run once every part has
# ended.
#
# usage: build.sh [--packages-only] SOURCE-FOLDER OUTPUT-FOLDER
#
# Needs: git, dpkg-dev, sbuild, mmdebstrap, uidmap, zstd, and (but for
# --packages-only) autopkgtest and lintian; subordinate user and group ids
# for the user who runs it, or root (with_subids.sh); and Debian's archive.
# Environment:
#   RECHNER_DEBIAN_MIRROR        Debian's archive (http://deb.debian.org/debian)
#   RECHNER_APT_ARCHITECTURES    the Debian architectures to build, if not
#                                all of them (such as "amd64 arm64")
#   RECHNER_WARNINGS_AS_ERRORS   ON in developers' and CI builds
#   RECHNER_APT_LANES            how many builds run at once (from the
#                                machine: one for each core, one for each
#                                2 GiB of MemAvailable, at least 2, at most
#                                one for each architecture)
#   DEB_BUILD_OPTIONS            passed on to every build, with parallel=
#                                added when it has none (twice the cores,
#                                shared out among the builds at once, at
#                                least 2); nocheck builds without running
#                                the tests
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
fail_prefix=apt
# shellcheck source=../lib.sh
source "$here/../lib.sh"

usage="usage: build.sh [--packages-only] SOURCE-FOLDER OUTPUT-FOLDER
  Builds the Debian source package from SOURCE-FOLDER's commit, a package
  for every architecture of cmake/architectures.txt, and checks them
  (lintian, autopkgtest), into OUTPUT-FOLDER (such as build/apt).
  --packages-only: the packages alone, without lintian or autopkgtest
  (with DEB_BUILD_OPTIONS=nocheck, a rebuild to compare with published
  packages)."
packages_only=false
case ${1-} in
    -h | --help) echo "$usage"; exit 0 ;;
    --packages-only) packages_only=true; shift ;;
esac
[[ $# -eq 2 && $1 != -* ]] || { echo "$usage" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
# The releases to build against, oldest first; the release whose lintian
# checks the packages besides this machine's.
releases=(bookworm trixie)
newer_lintian_release=trixie

# Everything that is needed is checked before anything is built: each
# command, with the Debian package that has it.
tools=(git:git dpkg-source:dpkg-dev sbuild:sbuild mmdebstrap:mmdebstrap newuidmap:uidmap zstd:zstd)
$packages_only || tools+=(autopkgtest:autopkgtest lintian:lintian)
for tool in "${tools[@]}"; do
    command -v "${tool%:*}" >/dev/null || fail "${tool%:*} is missing (Debian: ${tools[*]#*:})"
done
git -c safe.directory='*' -C "$source_dir" rev-parse --verify -q HEAD >/dev/null ||
    fail "$source_dir is not a git checkout: the packages are made from its commit"
user=$(id -un)
# Temporary folders (sbuild's, mmdebstrap's, autopkgtest's unpacked
# chroots) in the output folder, not in /tmp: what a killed run leaves
# there is cleared by the next one. But the chroots' root, a subordinate
# id, must be able to enter the folder, and autopkgtest takes no white
# space in its path: when the output folder is where that id cannot enter
# (a clone under /root, or in a folder made by mktemp -d) or its path
# holds a space, they go into a folder of their own, removed at the end
# (work_folder.sh).
TMPDIR=$("$here/work_folder.sh" "$output")
export TMPDIR
if [[ $TMPDIR != "$output/tmp" ]]; then
    echo "apt: temporary files in $TMPDIR: the chroots' subordinate ids cannot enter $output, or its path holds white space" >&2
    trap 'remove_folder "$TMPDIR"' EXIT
fi
remove_folder "$TMPDIR"
mkdir -p "$TMPDIR"
chmod 755 "$TMPDIR"
"$here/work_folder.sh" --enters "$TMPDIR" ||
    fail "the chroots' subordinate ids cannot enter $TMPDIR, where the builds unpack them; nothing was built"

build_architecture=$(dpkg --print-architecture)
# The table of architectures: architectures (the presets), and each one's
# fields, such as ${architecture[armhf/debian]}.
# shellcheck source-path=SCRIPTDIR source=../../cmake/architectures.sh
source "$source_dir/cmake/architectures.sh"
debian_architectures=()
for preset in "${architectures[@]}"; do
    debian=${architecture[$preset/debian]}
    if [[ -z ${RECHNER_APT_ARCHITECTURES:-} || " $RECHNER_APT_ARCHITECTURES " == *" $debian "* ]]; then
        debian_architectures+=("$debian")
    fi
done
((${#debian_architectures[@]})) ||
    fail "no architecture of cmake/architectures.txt is in RECHNER_APT_ARCHITECTURES"

# How many builds run at once: one for each core and for each 2 GiB of
# available memory (a build compiling with its share of the cores needs
# well under that), at least two, at most one for each architecture.
if [[ -n ${RECHNER_APT_LANES:-} ]]; then
    [[ $RECHNER_APT_LANES =~ ^[1-9][0-9]*$ ]] ||
        fail "RECHNER_APT_LANES is how many builds run at once (1 or more), not '$RECHNER_APT_LANES'"
    lanes=$RECHNER_APT_LANES
else
    cores=$(nproc)
    memory=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo)
    lanes=$((memory / (2 * 1024 * 1024)))
    ((lanes <= cores)) || lanes=$cores
    ((lanes >= 2)) || lanes=2
    ((lanes <= ${#debian_architectures[@]})) || lanes=${#debian_architectures[@]}
fi

# The build options: the caller's, with parallel= added when they have
# none: twice the cores (a build spends much of its time unpacking and
# configuring, on one core), shared out among the builds that run at once,
# and at least 2. nocheck (only when asked for) also sets the nocheck
# build profile.
read -r -a build_options <<<"${DEB_BUILD_OPTIONS:-}"
if [[ " ${build_options[*]} " != *" parallel="* ]]; then
    jobs=$(((2 * $(nproc) + lanes - 1) / lanes))
    ((jobs >= 2)) || jobs=2
    build_options+=("parallel=$jobs")
fi
DEB_BUILD_OPTIONS=${build_options[*]}
export DEB_BUILD_OPTIONS
nocheck=false
if [[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]]; then
    nocheck=true
fi
warnings_as_errors=${RECHNER_WARNINGS_AS_ERRORS:-OFF}

packages=$output/packages
chroots=$output/chroots
mkdir -p "$packages" "$chroots"
# The commit that the packages are made from, for their stamps.
commit=$(git -c safe.directory='*' -C "$source_dir" rev-parse HEAD)

# How long each part took, said at the end.
timings=()
timed() {  # what started-at
    timings+=("$(printf '%-48s %4d s' "$1" $((SECONDS - $2)))")
}

# Each release's architectures, from its Release file.
declare -A release_architectures
for release in "${releases[@]}"; do
    /usr/lib/apt/apt-helper -o APT::Sandbox::User="$user" download-file \
        "$debian_mirror/dists/$release/Release" "$chroots/$release.Release" >/dev/null
    release_architectures[$release]=" $(sed -n 's/^Architectures: //p' "$chroots/$release.Release") "
done
release_of() {  # architecture
    local release
    for release in "${releases[@]}"; do
        if [[ ${release_architectures[$release]} == *" $1 "* ]]; then
            echo "$release"
            return
        fi
    done
    fail "no Debian release of ${releases[*]} has the architecture $1"
}

started=$SECONDS
echo "=== the source package, from commit $commit"
dsc=$("$here/source_package.sh" "$source_dir" "$packages")
version=$(sed -n 's/^Version: //p' "$dsc")
name=$(sed -n 's/^Source: //p' "$dsc")
tarball=${dsc%.dsc}.tar.xz
ls -l "$dsc" "$tarball"
timed "the source package" "$started"

# The build chroot of each release (debian_tarball, made when missing;
# --skip=output/dev: unpacking it needs no device nodes): build-essential,
# and apt-utils, whose solver sbuild's resolver of cross build dependencies
# runs; nothing else. From the release itself: Debian 12's security
# archive carries only some of the architectures, and a cross build needs
# the same C library version for both. Its dpkg skips the fsyncs and
# man-db its index, as on Debian's build machines.
chroot_of() {  # release
    local tarball=$chroots/$1-$build_architecture.tar.zst
    # shellcheck disable=SC2016 # ($1 is the hook's)
    debian_tarball "$tarball" "$1" --skip=output/dev --variant=buildd --include=apt-utils --dpkgopt=force-unsafe-io \
        --customize-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections'
    echo "$tarball"
}

# What a binary package is built from: the source package, the chroot,
# sbuild's settings, and the build's arguments and options. A package
# built from the same is kept.
build_inputs() {  # chroot sbuild-argument...
    {
        sha256sum "$dsc" "$tarball" "$here/sbuild.conf"
        stat -c '%n %s %Y' "$1"
        shift
        echo "sbuild $* DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS RECHNER_WARNINGS_AS_ERRORS=$warnings_as_errors"
    } | sed "s|$output/||"
}

# The folders a package must not name: where it was built, in the chroot
# (the .buildinfo's Build-Path), and the folders of this machine.
check_no_build_path() {  # deb buildinfo
    local unpacked build_path found
    build_path=$(sed -n 's/^Build-Path: //p' "$2")
    unpacked=$(mktemp -d)
    dpkg-deb -R "$1" "$unpacked"
    local paths=("$source_dir" "$output" "$TMPDIR")
    [[ -z $build_path ]] || paths+=("$build_path")
    local status
    for path in "${paths[@]}"; do
        # (grep: 0 found, 1 not found, more: it could not look.)
        status=0
        found=$(grep -rlF -- "$path" "$unpacked") || status=$?
        if ((status != 1)); then
            rm -rf "$unpacked"
            ((status == 0)) || fail "$(basename "$1"): cannot look for the path $path (grep: status $status)"
            fail "$(basename "$1") holds the path $path, in: ${found//$unpacked\//}"
        fi
    done
    rm -rf "$unpacked"
    echo "no build path in it (${paths[*]})"
}

# Builds one architecture's package, or keeps the one built from the same
# inputs, and says what it did; fails when the build or a check of the
# package fails.
build_one() {  # architecture release chroot
    local debian=$1 release=$2 chroot=$3 started=$SECONDS
    local base=$packages/${name}_${version}_$debian
    local deb=$base.deb log=$base.build inputs profiles=() summary depends
    if [[ $debian != "$build_architecture" ]]; then
        profiles+=(cross)
    fi
    if $nocheck; then
        profiles+=(nocheck)
    fi
    # (DEB_BUILD_OPTIONS set keeps sbuild from adding nocheck to a cross
    # build; the profiles are given, never sbuild's default.)
    local arguments=(--nolog --dist="$release" --chroot="$chroot" --arch-any --no-arch-all --no-source
        --host="$debian" --profiles="$(IFS=,; echo "${profiles[*]}")")
    inputs=$(build_inputs "$chroot" "${arguments[@]}")
    if [[ -f $deb && -f $base.changes && -f $base.inputs && $(cat "$base.inputs") == "$inputs" ]]; then
        echo "$(basename "$deb"): kept, built from the same source package, chroot and options"
        return
    fi
    rm -f "$base.inputs" "$deb" "$base.changes" "$base.buildinfo"
    if ! (cd "$packages" && SBUILD_CONFIG=$here/sbuild.conf RECHNER_WARNINGS_AS_ERRORS=$warnings_as_errors \
        "${with_subids[@]}" sbuild "${arguments[@]}" "$dsc") >"$log" 2>&1; then
        tail -n 60 "$log"
        fail "$debian: the build failed (log: $log)"
    fi
    # The tests ran and passed, unless nocheck was asked for.
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$log" || true)
    if $nocheck; then
        echo "tests: not run (DEB_BUILD_OPTIONS: $DEB_BUILD_OPTIONS)"
    elif ! grep -qE '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' <<<"$summary"; then
        fail "$debian: the build ran no tests${summary:+ (ctest: $summary)}, though nocheck was not asked for (log: $log)"
    else
        echo "tests: $(head -n 1 <<<"$summary")"
    fi
    # The package is for its architecture, and needs the C library of that
    # architecture and nothing else.
    [[ $(dpkg-deb -f "$deb" Architecture) == "$debian" ]] ||
        fail "$deb: architecture $(dpkg-deb -f "$deb" Architecture)"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "$deb: depends on '$depends'"
    check_no_build_path "$deb" "$base.buildinfo"
    echo "$inputs" >"$base.inputs"
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, Depends: $depends; built in $((SECONDS - started)) s"
}

# Each part that runs beside others (a build, a check) is a job of
# start's (packaging/lib.sh): in the background, where errexit holds, so
# that a failure anywhere in it fails it; its output in the folder of
# reports, shown, in order, when they are all done, with its time.
reports=$TMPDIR/reports
mkdir -p "$reports"
declare -A part_started=() part_took=()
running=0
run_part() {  # name command...
    part_started[$1]=$SECONDS
    start "$1" "$reports/$1" "${@:2}"
    running=$((running + 1))
}
show_part() {  # name: its output, and its time when it passed; fails as it did
    cat "$reports/$1"
    finish "$1" || return
    timings+=("$(printf '%-48s %4d s' "$1" "${part_took[$1]}")")
}

# The chroots, each made by a job of its own when missing (mostly
# downloads and unpacking, which the builds' compiling leaves time for):
# every release's build chroot, and Debian 13's lintian system (not for
# --packages-only). Each build, and each check, waits only for its own:
# until its maker has ended, known by the lock that the maker holds while
# it runs (hold, await), never by whether its process number is in use.
# On a machine of fewer than four cores, the oldest release's is made
# first, alone.
lintian_chroot=$chroots/lintian-$newer_lintian_release-$build_architecture.tar.zst
makers=()
output_to() {  # file command...
    "${@:2}" >"$1" 2>&1
}
make_in_background() {  # tarball command...
    hold "$reports/made-${1##*/}.lock" output_to "$reports/made-${1##*/}" "${@:2}"
    makers+=("$1")
}
made() {  # tarball: waits until its maker has ended; fails, saying why, unless it made it
    await "$reports/made-${1##*/}.lock"
    [[ -f $1 ]] || { cat "$reports/made-${1##*/}"; fail "${1##*/} could not be made"; }
}
started=$SECONDS
if (($(nproc) < 4)); then
    chroot_of "${releases[0]}" >/dev/null
fi
for release in "${releases[@]}"; do
    make_in_background "$chroots/$release-$build_architecture.tar.zst" chroot_of "$release"
done
if ! $packages_only; then
    make_in_background "$lintian_chroot" \
        debian_tarball "$lintian_chroot" "$newer_lintian_release" --skip=output/dev --variant=apt --include=lintian
fi

# Whether a check passed already on the same packages: the log of the
# same command says so.
passed_before() {  # log key
    [[ -f $1.passed && $(cat "$1.passed") == "$2" ]]
}
# The sums of the source package and of the named architectures'
# packages: what a check's result is kept for.
sums_of() {  # architecture...
    local files=("$(basename "$dsc")" "$(basename "$tarball")") debian
    for debian; do
        files+=("${name}_${version}_$debian.changes" "${name}_${version}_$debian.deb")
    done
    (cd "$packages" && sha256sum "${files[@]}")
}

# autopkgtest runs debian/tests against this machine's package, in a
# throwaway system of its release (the build chroot), as soon as the
# package is built.
autopkgtest_check() {
    local release chroot log chroot_sum key
    echo "=== autopkgtest of the $build_architecture package, in a throwaway Debian system"
    release=$(release_of "$build_architecture")
    chroot=$chroots/$release-$build_architecture.tar.zst
    log=$packages/autopkgtest-$build_architecture.log
    # (Apart: an assignment fails only as its last command substitution does.)
    chroot_sum=$(sha256sum "$chroot" | cut -d' ' -f1)
    key="$chroot_sum
$(sums_of "$build_architecture")"
    if passed_before "$log" "$key"; then
        echo "passed before on the same packages: $log"
    # (-U: the chroot holds no package lists, which the tests' own
    # dependencies need. The tarball named from its own folder: the virt
    # server hands its path to sh unquoted.)
    elif (cd "$(dirname "$chroot")" && "${with_subids[@]}" autopkgtest -U \
        "$packages/${name}_${version}_$build_architecture.deb" "$dsc" \
        -- unshare --release "$release" --arch "$build_architecture" --tarball "$(basename "$chroot")" \
        --prefix "$TMPDIR/autopkgtest.") >"$log" 2>&1; then
        sed -n '/^autopkgtest \[[0-9:]*\]: @@@* summary/,$p' "$log"
        echo "$key" >"$log.passed"
    else
        tail -n 60 "$log"
        fail "autopkgtest failed (log: $log)"
    fi
}

# The builds, in lanes (lanes at once); when this machine's package is
# built, autopkgtest takes its lane (but for --packages-only). Each part's
# end is what wait gives (finish_any), never whether its process number is
# in use.
build_in_lane() {  # architecture release chroot
    made "$3"
    build_one "$@"
}
declare -A build_part=()
for debian in "${debian_architectures[@]}"; do
    build_part[$debian]="$debian: Debian $(release_of "$debian")"
done
declare -A building=()
part_ended() {  # waits for the next part to end (its name in finished)
    finished=""
    finish_any || true
    [[ -n $finished ]] || fail "no part ended, though $running run"
    running=$((running - 1))
    part_took[$finished]=$((SECONDS - ${part_started[$finished]}))
    unset 'building[$finished]'
    if [[ $finished == "${build_part[$build_architecture]-}" ]] && ! $packages_only && finish "$finished"; then
        run_part "autopkgtest ($build_architecture)" autopkgtest_check
    fi
}
for debian in "${debian_architectures[@]}"; do
    release=$(release_of "$debian")
    while ((running >= lanes)); do
        part_ended
    done
    echo "--- $debian: building against Debian $release ($(date +%T))"
    run_part "${build_part[$debian]}" build_in_lane "$debian" "$release" "$chroots/$release-$build_architecture.tar.zst"
    building[${build_part[$debian]}]=1
done
while ((${#building[@]})); do
    part_ended
done
failed_builds=()
for debian in "${debian_architectures[@]}"; do
    echo "=== ${build_part[$debian]}"
    show_part "${build_part[$debian]}" || failed_builds+=("$debian")
done
if ((${#failed_builds[@]})); then
    # (autopkgtest may run still.)
    while ((running > 0)); do
        part_ended
    done
    fail "the builds for ${failed_builds[*]} failed (their logs: $packages/*.build)"
fi
timed "every architecture's package, $lanes at a time" "$started"

# lintian checks what is published: the source package and every binary
# package. (The .changes files are sbuild's, with the chroot's release as
# their distribution, not the changelog's.)
debs=()
for debian in "${debian_architectures[@]}"; do
    debs+=("$packages/${name}_${version}_$debian.deb")
done
same_packages=$(sums_of "${debian_architectures[@]}")
# Every tag at every level of severity that lintian shows fails the check.
# shellcheck disable=SC2054 # (the commas are lintian's)
lintian_options=(--pedantic --display-info --display-experimental --fail-on=error,warning,info,pedantic)

lintian_12() {
    local log key
    echo "=== lintian (Debian 12's, this machine's)"
    log=$packages/lintian-$(lintian --print-version | tr -c 'a-zA-Z0-9.+\n' -).log
    key="$(lintian --print-version) ${lintian_options[*]}
$same_packages"
    if passed_before "$log" "$key"; then
        echo "passed before on the same packages: $log"
    # Debian 12's lintian predates Standards-Version 4.7 (the policy of
    # Debian 13, whose lintian checks the packages below): it would say
    # newer-standards-version of the source package, and only that is left
    # out.
    elif lintian "${lintian_options[@]}" --suppress-tags newer-standards-version \
        "$dsc" "${debs[@]}" >"$log" 2>&1; then
        cat "$log"
        echo "$key" >"$log.passed"
    else
        cat "$log"
        fail "lintian found the above"
    fi
}

lintian_13() {
    local log key inside=() copy_in="" file
    echo "=== lintian (Debian 13's, in a throwaway Debian 13 system)"
    made "$lintian_chroot"
    log=$packages/lintian-$newer_lintian_release.log
    key="$(sha256sum "$lintian_chroot" | cut -d' ' -f1) ${lintian_options[*]}
$same_packages"
    if passed_before "$log" "$key"; then
        echo "passed before on the same packages: $log"
        return
    fi
    for file in "$dsc" "${debs[@]}"; do
        inside+=("/tmp/$(basename "$file")")
    done
    # (The hooks' paths quoted: mmdebstrap hands a hook to sh, and splits
    # copy-in's arguments as a shell would.)
    for file in "$dsc" "$tarball" "${debs[@]}"; do
        copy_in+="$(printf '%q' "$file") "
    done
    if in_debian_system "$lintian_chroot" "$newer_lintian_release" \
        --customize-hook="copy-in $copy_in/tmp" \
        --customize-hook="chroot \"\$1\" env -u TMPDIR sh -c 'lintian --version && lintian ${lintian_options[*]} ${inside[*]}'" \
        >"$log" 2>&1; then
        cat "$log"
        echo "$key" >"$log.passed"
    else
        cat "$log"
        fail "Debian 13's lintian found the above"
    fi
}

# Both lintian checks side by side (beside autopkgtest, if it runs still);
# then every chroot is there, or the one that could not be made says why.
checks=()
if ! $packages_only; then
    checks=("lintian, Debian 12's" "lintian, Debian 13's")
    run_part "lintian, Debian 12's" lintian_12
    run_part "lintian, Debian 13's" lintian_13
    if [[ " ${debian_architectures[*]} " == *" $build_architecture "* ]]; then
        checks+=("autopkgtest ($build_architecture)")
    fi
fi
while ((running > 0)); do
    part_ended
done
failed=()
for check in "${checks[@]}"; do
    show_part "$check" || failed+=("$check")
done
((${#failed[@]} == 0)) || fail "failed: ${failed[*]}"
for made_here in "${makers[@]}"; do
    made "$made_here"
    seconds=$(sed -n 's/.*: made in \([0-9]*\) s$/\1/p' "$reports/made-$(basename "$made_here")")
    [[ -z $seconds ]] || timings+=("$(printf '%-48s %4d s' "$(basename "$made_here"), made" "$seconds")")
done

# The stamps: each package made from this commit.
for file in "$dsc" "$tarball" "${debs[@]}"; do
    echo "$commit" >"$file.commit"
done
remove_folder "$TMPDIR"

echo "the packages: $packages"
echo "=== times"
printf '%s\n' "${timings[@]}"
