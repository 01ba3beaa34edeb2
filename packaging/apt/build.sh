#!/bin/bash
# Builds the Debian packages of the calculators and the signed apt
# repository of them into a folder (CI: build/apt):
#
#   dists/, pool/                  the repository, in the layout apt reads,
#                                  signed with the key RECHNER_SIGNING_KEY
#   rechner-archive-keyring.gpg    its public key, for Signed-By
#   packages/                      the source package, a binary package for
#                                  each architecture, their .changes and
#                                  .buildinfo files, build logs, and the
#                                  lintian and autopkgtest logs
#   chroots/                       the chroot tarballs (made when missing;
#                                  delete them to start afresh)
#   reprepro/                      reprepro's settings and database
#
# Each package (and dists/) has a stamp beside it, PACKAGE.commit: the
# commit it is made from, as cmake/source_commit.cmake stamps CPack's.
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
# throwaway Debian system (autopkgtest-virt-unshare); and reprepro makes
# the repository.
#
# What a run has made already is not made again: a package whose source
# package, chroot, sbuild settings, arguments and options are the same as
# when it was built is kept (it passed the checks then), and so are
# lintian's and autopkgtest's results for the same packages. Two builds
# run at a time: while one waits for downloads or unpacks, the other
# compiles.
#
# usage: build.sh SOURCE-FOLDER OUTPUT-FOLDER
#
# Needs: git, dpkg-dev, sbuild, mmdebstrap, uidmap, autopkgtest, reprepro,
# lintian, gpg, zstd; subordinate user and group ids for the user who runs
# it, or root (with_subids.sh); and Debian's archive.
# Environment:
#   RECHNER_SIGNING_KEY          the fingerprint of the OpenPGP key that
#                                signs the repository, in GnuPG's home
#                                (GNUPGHOME, as usual); required
#   RECHNER_DEBIAN_MIRROR        Debian's archive (http://deb.debian.org/debian)
#   RECHNER_APT_ARCHITECTURES    the Debian architectures to build, if not
#                                all of them (such as "amd64 arm64")
#   RECHNER_WARNINGS_AS_ERRORS   ON in developers' and CI builds
#   RECHNER_APT_LANES            how many builds run at once (2)
#   DEB_BUILD_OPTIONS            passed on to every build, with parallel=
#                                added when it has none; nocheck builds
#                                without running the tests
set -euo pipefail
shopt -s inherit_errexit

fail() {
    echo "apt: $*" >&2
    exit 1
}
usage="usage: build.sh SOURCE-FOLDER OUTPUT-FOLDER
  Builds the Debian source package from SOURCE-FOLDER's commit, a package
  for every architecture of cmake/architectures.txt, and the signed apt
  repository, into OUTPUT-FOLDER (such as build/apt).
  Needs RECHNER_SIGNING_KEY (a key's fingerprint in GNUPGHOME)."
if [[ ${1-} == -h || ${1-} == --help ]]; then
    echo "$usage"
    exit 0
fi
[[ $# -eq 2 ]] || { echo "$usage" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
mirror=${RECHNER_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# The suite that apt's sources name; the releases to build against, oldest
# first; the release whose lintian checks the packages besides this
# machine's.
suite=stable
releases=(bookworm trixie)
newer_lintian_release=trixie

# Everything that is needed is checked before anything is built.
[[ -n ${RECHNER_SIGNING_KEY:-} ]] ||
    fail "set RECHNER_SIGNING_KEY to the fingerprint of the key that signs the repository" \
        "(a secret key in GnuPG's home${GNUPGHOME:+, $GNUPGHOME}); nothing was built"
gpg --batch --list-secret-keys -- "$RECHNER_SIGNING_KEY" >/dev/null 2>&1 ||
    fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no secret key $RECHNER_SIGNING_KEY; nothing was built"
for tool in git dpkg-source sbuild mmdebstrap newuidmap autopkgtest reprepro lintian zstd; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (Debian: git dpkg-dev sbuild mmdebstrap uidmap autopkgtest reprepro lintian zstd)"
done
git -c safe.directory='*' -C "$source_dir" rev-parse --verify -q HEAD >/dev/null ||
    fail "$source_dir is not a git checkout: the packages are made from its commit"
user=$(id -un)
with_subids=("$here/with_subids.sh")
# Temporary folders (sbuild's, mmdebstrap's, autopkgtest's unpacked
# chroots) in the output folder, not in /tmp: what a killed run leaves
# there is cleared by the next one.
export TMPDIR=$output/tmp
clear_folder() {  # folder: as its owner, though a user namespace's ids own some of it
    rm -rf "$1" 2>/dev/null || "${with_subids[@]}" unshare --map-auto --map-root-user rm -rf "$1"
}
clear_folder "$TMPDIR"
mkdir -p "$TMPDIR"

# The build options: the caller's, with parallel= added when they have
# none. nocheck (only when asked for) also sets the nocheck build profile.
read -r -a build_options <<<"${DEB_BUILD_OPTIONS:-}"
if [[ " ${build_options[*]} " != *" parallel="* ]]; then
    build_options+=("parallel=$(nproc)")
fi
DEB_BUILD_OPTIONS=${build_options[*]}
export DEB_BUILD_OPTIONS
nocheck=false
if [[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]]; then
    nocheck=true
fi
warnings_as_errors=${RECHNER_WARNINGS_AS_ERRORS:-OFF}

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
        "$mirror/dists/$release/Release" "$chroots/$release.Release" >/dev/null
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

# A chroot tarball, made when missing, with mmdebstrap in a user namespace
# (--skip=output/dev: unpacking it needs no device nodes).
chroot_tarball() {  # file release mmdebstrap-option...
    local tarball=$1 release=$2 made=$SECONDS
    shift 2
    if [[ ! -f $tarball ]]; then
        "${with_subids[@]}" mmdebstrap --quiet --mode=unshare --skip=output/dev \
            --aptopt='Acquire::Languages "none"' "$@" \
            "$release" "${tarball%.tar.zst}.unfinished.tar.zst" "deb $mirror $release main" >&2
        mv "${tarball%.tar.zst}.unfinished.tar.zst" "$tarball"
        echo "$(basename "$tarball"): made in $((SECONDS - made)) s" >&2
    fi
}
# The build chroot of each release: build-essential, and apt-utils, whose
# solver sbuild's resolver of cross build dependencies runs; nothing else.
# From the release itself: Debian 12's security archive carries only some
# of the architectures, and a cross build needs the same C library version
# for both. Its dpkg skips the fsyncs and man-db its index, as on Debian's
# build machines.
chroot_of() {  # release
    local tarball=$chroots/$1-$build_architecture.tar.zst
    # shellcheck disable=SC2016 # ($1 is the hook's)
    chroot_tarball "$tarball" "$1" --variant=buildd --include=apt-utils --dpkgopt=force-unsafe-io \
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
# inputs; says what it did in BASE.report and leaves BASE.failed when the
# build or a check of the package fails.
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
    rm -f "$base.failed"
    inputs=$(build_inputs "$chroot" "${arguments[@]}")
    if [[ -f $deb && -f $base.changes && -f $base.inputs && $(cat "$base.inputs") == "$inputs" ]]; then
        echo "$(basename "$deb"): kept, built from the same source package, chroot and options"
        printf '%-48s %4d s\n' "$debian: kept" $((SECONDS - started)) >"$base.time"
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
    printf '%-48s %4d s\n' "$debian: built" $((SECONDS - started)) >"$base.time"
}

# The chroots: the oldest release's before the first build; the others,
# and Debian 13's lintian system, meanwhile in the background (mostly
# downloads, which a build's compiling leaves time for).
started=$SECONDS
chroot_of "${releases[0]}" >/dev/null
timed "chroot ${releases[0]} (when not made before)" "$started"
(
    for release in "${releases[@]:1}"; do
        chroot_of "$release" >/dev/null
    done
    chroot_tarball "$chroots/lintian-$newer_lintian_release-$build_architecture.tar.zst" \
        "$newer_lintian_release" --variant=apt --include=lintian
) >"$chroots/made.log" 2>&1 &
chroots_job=$!
chroots_made() {  # waits for the background chroots, which must be there then
    wait "$chroots_job" 2>/dev/null || true
    local release
    for release in "${releases[@]}"; do
        [[ -f $chroots/$release-$build_architecture.tar.zst ]] ||
            { cat "$chroots/made.log"; fail "the chroot of $release could not be made"; }
    done
    [[ -f $chroots/lintian-$newer_lintian_release-$build_architecture.tar.zst ]] ||
        { cat "$chroots/made.log"; fail "Debian 13's lintian system could not be made"; }
}

# The builds, in lanes: while one build waits for downloads or unpacks, the
# other compiles. (RECHNER_APT_LANES: how many at once; 2.)
lanes=${RECHNER_APT_LANES:-2}
started=$SECONDS
building=()
for debian in "${debian_architectures[@]}"; do
    release=$(release_of "$debian")
    chroot=$chroots/$release-$build_architecture.tar.zst
    if [[ ! -f $chroot ]]; then
        chroots_made
    fi
    while ((${#building[@]} >= lanes)); do
        wait -n "${building[@]}" || true
        still=()
        for pid in "${building[@]}"; do
            if kill -0 "$pid" 2>/dev/null; then still+=("$pid"); fi
        done
        building=("${still[@]}")
    done
    echo "--- $debian: building against Debian $release ($(date +%T))"
    base=$packages/${name}_${version}_$debian
    # (build_one fails by exit: the inner subshell ends, the outer one
    # leaves the mark.)
    ( (build_one "$debian" "$release" "$chroot") >"$base.report" 2>&1 || touch "$base.failed") &
    building+=($!)
done
wait
failed=()
for debian in "${debian_architectures[@]}"; do
    base=$packages/${name}_${version}_$debian
    echo "=== $debian: Debian $(release_of "$debian")"
    cat "$base.report"
    if [[ -f $base.failed ]]; then
        failed+=("$debian")
    else
        timings+=("$(cat "$base.time")")
    fi
    rm -f "$base.report" "$base.time"
done
((${#failed[@]} == 0)) || fail "the builds for ${failed[*]} failed (their logs: $packages/*.build)"
timed "every architecture's package, $lanes at a time" "$started"
chroots_made

# Runs a command, its output in a log, unless the log of the same command
# on the same packages says it passed already.
changes=()
for debian in "${debian_architectures[@]}"; do
    changes+=("$packages/${name}_${version}_$debian.changes")
done
same_packages=$(cd "$packages" && sha256sum "$(basename "$dsc")" "$(basename "$tarball")" \
    "${changes[@]##*/}" "${changes[@]/%.changes/.deb}" | sed "s|$packages/||")
passed_before() {  # log key
    [[ -f $1.passed && $(cat "$1.passed") == "$2" ]]
}

# lintian checks what is published: the source package and every binary
# package. (The .changes files are sbuild's, with the chroot's release as
# their distribution, not the changelog's.)
debs=()
for debian in "${debian_architectures[@]}"; do
    debs+=("$packages/${name}_${version}_$debian.deb")
done
# Every tag at every level of severity that lintian shows fails the check.
# shellcheck disable=SC2054 # (the commas are lintian's)
lintian_options=(--pedantic --display-info --display-experimental --fail-on=error,warning,info,pedantic)

started=$SECONDS
echo "=== lintian (Debian 12's, this machine's)"
lintian_log=$packages/lintian-$(lintian --print-version | tr -c 'a-zA-Z0-9.+\n' -).log
key="$(lintian --print-version) ${lintian_options[*]}
$same_packages"
if passed_before "$lintian_log" "$key"; then
    echo "passed before on the same packages: $lintian_log"
# Debian 12's lintian predates Standards-Version 4.7 (the policy of Debian
# 13, whose lintian checks the packages below): it would say
# newer-standards-version of the source package, and only that is left out.
elif lintian "${lintian_options[@]}" --suppress-tags newer-standards-version \
    "$dsc" "${debs[@]}" >"$lintian_log" 2>&1; then
    cat "$lintian_log"
    echo "$key" >"$lintian_log.passed"
else
    cat "$lintian_log"
    fail "lintian found the above"
fi
timed "lintian, Debian 12's" "$started"

started=$SECONDS
echo "=== lintian (Debian 13's, in a throwaway Debian 13 system)"
lintian_chroot=$chroots/lintian-$newer_lintian_release-$build_architecture.tar.zst
chroot_tarball "$lintian_chroot" "$newer_lintian_release" --variant=apt --include=lintian
lintian_log=$packages/lintian-$newer_lintian_release.log
key="$(sha256sum "$lintian_chroot" | cut -d' ' -f1) ${lintian_options[*]}
$same_packages"
if passed_before "$lintian_log" "$key"; then
    echo "passed before on the same packages: $lintian_log"
else
    inside=()
    for file in "$dsc" "${debs[@]}"; do
        inside+=("/tmp/$(basename "$file")")
    done
    # (The chroot tarballs hold no /dev, which mmdebstrap fills. The hooks'
    # paths quoted: mmdebstrap hands a hook to sh, and splits copy-in's
    # arguments as a shell would.)
    copy_in=""
    for file in "$dsc" "$tarball" "${debs[@]}"; do
        copy_in+="$(printf '%q' "$file") "
    done
    if "${with_subids[@]}" mmdebstrap --quiet --mode=unshare --variant=custom --skip=update,cleanup \
        --setup-hook="zstd -dc $(printf '%q' "$lintian_chroot") | tar -C \"\$1\" -xf - && mkdir -p \"\$1/dev\"" \
        --customize-hook="copy-in $copy_in/tmp" \
        --customize-hook="chroot \"\$1\" env -u TMPDIR sh -c 'lintian --version && lintian ${lintian_options[*]} ${inside[*]}'" \
        "$newer_lintian_release" /dev/null >"$lintian_log" 2>&1; then
        cat "$lintian_log"
        echo "$key" >"$lintian_log.passed"
    else
        cat "$lintian_log"
        fail "Debian 13's lintian found the above"
    fi
fi
timed "lintian, Debian 13's" "$started"

started=$SECONDS
if [[ " ${debian_architectures[*]} " == *" $build_architecture "* ]]; then
    echo "=== autopkgtest of the $build_architecture package, in a throwaway Debian system"
    release=$(release_of "$build_architecture")
    chroot=$(chroot_of "$release")
    autopkgtest_log=$packages/autopkgtest-$build_architecture.log
    key="$(sha256sum "$chroot" | cut -d' ' -f1)
$same_packages"
    if passed_before "$autopkgtest_log" "$key"; then
        echo "passed before on the same packages: $autopkgtest_log"
    # (-U: the chroot holds no package lists, which the tests' own
    # dependencies need. The tarball named from its own folder: the virt
    # server hands its path to sh unquoted.)
    elif (cd "$(dirname "$chroot")" && "${with_subids[@]}" autopkgtest -U \
        "$packages/${name}_${version}_$build_architecture.deb" "$dsc" \
        -- unshare --release "$release" --arch "$build_architecture" --tarball "$(basename "$chroot")" \
        --prefix "$TMPDIR/autopkgtest.") >"$autopkgtest_log" 2>&1; then
        sed -n '/^autopkgtest \[[0-9:]*\]: @@@* summary/,$p' "$autopkgtest_log"
        echo "$key" >"$autopkgtest_log.passed"
    else
        tail -n 60 "$autopkgtest_log"
        fail "autopkgtest failed (log: $autopkgtest_log)"
    fi
    timed "autopkgtest ($build_architecture)" "$started"
fi

echo "=== the repository"
started=$SECONDS
# Made afresh, so that it holds exactly what was built now.
rm -rf "$output/reprepro" "$output/dists" "$output/pool" "$output/dists.commit"
mkdir -p "$output/reprepro/conf"
cat >"$output/reprepro/conf/distributions" <<EOF
Origin: Rechner
Label: Rechner
Suite: $suite
Codename: $suite
Architectures: source ${debian_architectures[*]}
Components: main
Description: kindergeld, porto and verbrauch, three small German-speaking console calculators
SignWith: $RECHNER_SIGNING_KEY
EOF
reprepro=(reprepro --silent --basedir "$output/reprepro" --outdir "$output")
"${reprepro[@]}" includedsc "$suite" "$dsc"
for debian in "${debian_architectures[@]}"; do
    "${reprepro[@]}" includedeb "$suite" "$packages/${name}_${version}_$debian.deb"
done
gpg --batch --export --export-options export-minimal -- "$RECHNER_SIGNING_KEY" \
    >"$output/rechner-archive-keyring.gpg"
# What apt will check: both signatures, by that key.
gpgv --keyring "$output/rechner-archive-keyring.gpg" "$output/dists/$suite/InRelease"
gpgv --keyring "$output/rechner-archive-keyring.gpg" \
    "$output/dists/$suite/Release.gpg" "$output/dists/$suite/Release"
"${reprepro[@]}" list "$suite"

# The stamps: each package, and the repository, made from this commit.
for file in "$dsc" "$tarball" "${debs[@]}" "$output/dists"; do
    echo "$commit" >"$file.commit"
done
timed "the repository" "$started"
clear_folder "$TMPDIR"

echo "the repository: $output (suite $suite; its key: $output/rechner-archive-keyring.gpg)"
echo "=== times"
printf '%s\n' "${timings[@]}"
