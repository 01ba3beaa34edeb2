#!/bin/bash
# Builds the signed apt repository of the calculators into a folder (the
# apt workflow: build/apt):
#
#   dists/, pool/                  the repository, in the layout apt reads,
#                                  signed with the key RECHNER_SIGNING_KEY
#   rechner-archive-keyring.gpg    its public key, for Signed-By
#   packages/                      the source package, a binary package for
#                                  each architecture, their .changes and
#                                  .buildinfo files and build logs
#   chroots/                       the chroot tarballs (made when missing;
#                                  delete them to start afresh)
#   reprepro/                      reprepro's settings and database
#
# The source package is built from the checkout (packaging/debian/build.sh),
# and from it, with sbuild, a package for every Linux architecture in
# cmake/architectures.txt, each in a fresh chroot that holds nothing but
# build-essential and the package's Build-Depends: natively for this
# machine's architecture, and as a Debian cross build (sbuild --host, the
# cross build profile) for the others, with every test run through QEMU.
# Each package is built against the oldest Debian release that has its
# architecture (Debian 12; riscv64 only from Debian 13), so that it installs
# on that release and every later one. Then lintian checks the source
# package and every binary package, and reprepro makes the repository.
#
# usage: build.sh SOURCE-FOLDER OUTPUT-FOLDER
#
# Needs: dpkg-dev, sbuild, mmdebstrap, uidmap, reprepro, lintian, gpg; and
# subordinate user and group ids for the user who runs it (/etc/subuid,
# /etc/subgid: sbuild and mmdebstrap build in a user namespace).
# Environment:
#   RECHNER_SIGNING_KEY          the fingerprint of the OpenPGP key that
#                                signs the repository, in GnuPG's home
#                                (GNUPGHOME, as usual); required
#   RECHNER_DEBIAN_MIRROR        Debian's archive (http://deb.debian.org/debian)
#   RECHNER_APT_ARCHITECTURES    the Debian architectures to build, if not
#                                all of them (such as "amd64 arm64")
#   RECHNER_WARNINGS_AS_ERRORS   ON in developers' and CI builds
set -euo pipefail

fail() {
    echo "apt: $*" >&2
    exit 1
}

[[ $# -eq 2 ]] || fail "usage: build.sh SOURCE-FOLDER OUTPUT-FOLDER"
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
mirror=${RECHNER_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# The suite that apt's sources name; the releases to build against, oldest
# first.
suite=stable
releases=(bookworm trixie)

# Everything that is needed is checked before anything is built.
[[ -n ${RECHNER_SIGNING_KEY:-} ]] ||
    fail "set RECHNER_SIGNING_KEY to the fingerprint of the key that signs the repository" \
        "(a secret key in GnuPG's home${GNUPGHOME:+, $GNUPGHOME}); nothing was built"
gpg --batch --list-secret-keys -- "$RECHNER_SIGNING_KEY" >/dev/null 2>&1 ||
    fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no secret key $RECHNER_SIGNING_KEY; nothing was built"
for tool in dpkg-buildpackage sbuild mmdebstrap newuidmap reprepro lintian; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (Debian: dpkg-dev sbuild mmdebstrap uidmap reprepro lintian)"
done
user=$(id -un)
for ids in /etc/subuid /etc/subgid; do
    grep -q "^$user:" "$ids" 2>/dev/null ||
        fail "$ids has no entry for $user, which sbuild needs to build in a user namespace;" \
            "add one with: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user"
done

build_architecture=$(dpkg --print-architecture)
# The table of architectures: architectures (the presets), and each one's
# fields, such as ${architecture[armhf/debian]}.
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

changelog=$source_dir/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
packages=$output/packages
mkdir -p "$packages" "$output/chroots"

# Each release's architectures, from its Release file.
declare -A release_architectures
for release in "${releases[@]}"; do
    /usr/lib/apt/apt-helper -o APT::Sandbox::User="$user" download-file \
        "$mirror/dists/$release/Release" "$output/chroots/$release.Release" >/dev/null
    release_architectures[$release]=" $(sed -n 's/^Architectures: //p' "$output/chroots/$release.Release") "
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
echo "=== the source package"
bash "$here/../debian/build.sh" "$source_dir" "$packages" -S --no-pre-clean -d >"$packages/rechner_${version}_source.build" 2>&1 ||
    { tail -n 40 "$packages/rechner_${version}_source.build"; fail "building the source package failed"; }
rm -rf "$packages/rechner-$version"
dsc=$packages/rechner_$version.dsc
echo "$(basename "$dsc"): $((SECONDS - started)) s"

# A chroot for each release: build-essential, and apt-utils, whose solver
# sbuild's resolver of cross build dependencies runs; nothing else. From
# the release itself: Debian 12's security archive carries only some of
# the architectures, and a cross build needs the same C library version
# for both. Its dpkg skips the fsyncs and man-db its index, as on Debian's
# build machines.
chroot_of() {  # release
    local tarball=$output/chroots/$1-$build_architecture.tar.zst
    if [[ ! -f $tarball ]]; then
        local made=$SECONDS
        local unfinished=$output/chroots/$1-$build_architecture.unfinished.tar.zst
        mmdebstrap --quiet --variant=buildd --include=apt-utils --dpkgopt=force-unsafe-io \
            --aptopt='Acquire::Languages "none"' \
            --customize-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
            "$1" "$unfinished" "deb $mirror $1 main" >&2
        mv "$unfinished" "$tarball"
        echo "chroot $1-$build_architecture: made in $((SECONDS - made)) s" >&2
    fi
    echo "$tarball"
}

for debian in "${debian_architectures[@]}"; do
    started=$SECONDS
    release=$(release_of "$debian")
    chroot=$(chroot_of "$release")
    started_build=$SECONDS
    options=()
    if [[ $debian != "$build_architecture" ]]; then
        options=(--host="$debian" --profiles=cross)
    fi
    log=$packages/rechner_${version}_$debian.build
    echo "=== $debian: Debian $release"
    # (A DEB_BUILD_OPTIONS of its own keeps sbuild from adding nocheck to a
    # cross build.)
    if ! (cd "$packages" && SBUILD_CONFIG=$here/sbuild.conf \
        DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=2} \
        sbuild --nolog --dist="$release" --chroot="$chroot" --arch-any --no-arch-all \
            --no-source "${options[@]}" "$dsc") >"$log" 2>&1; then
        tail -n 60 "$log"
        fail "$debian: the build failed (log: $log)"
    fi
    deb=$packages/rechner_${version}_$debian.deb
    # The package is for its architecture, and needs the C library of that
    # architecture and nothing else.
    [[ $(dpkg-deb -f "$deb" Architecture) == "$debian" ]] ||
        fail "$deb: architecture $(dpkg-deb -f "$deb" Architecture)"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "$deb: depends on '$depends'"
    grep -E '^ *(Total Test time|[0-9]+% tests passed)' "$log" || true
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, Depends: $depends;" \
        "built in $((SECONDS - started_build)) s ($((SECONDS - started)) s with the chroot)"
done

echo "=== lintian"
changes=("$packages/rechner_${version}_source.changes")
for debian in "${debian_architectures[@]}"; do
    changes+=("$packages/rechner_${version}_$debian.changes")
done
lintian --pedantic --display-info --fail-on=error,warning "${changes[@]}"

echo "=== the repository"
# Made afresh, so that it holds exactly what was built now.
rm -rf "$output/reprepro" "$output/dists" "$output/pool"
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
    "${reprepro[@]}" includedeb "$suite" "$packages/rechner_${version}_$debian.deb"
done
gpg --batch --export --export-options export-minimal -- "$RECHNER_SIGNING_KEY" \
    >"$output/rechner-archive-keyring.gpg"
# What apt will check: both signatures, by that key.
gpgv --keyring "$output/rechner-archive-keyring.gpg" "$output/dists/$suite/InRelease"
gpgv --keyring "$output/rechner-archive-keyring.gpg" \
    "$output/dists/$suite/Release.gpg" "$output/dists/$suite/Release"
"${reprepro[@]}" list "$suite"
echo "the repository: $output (suite $suite; its key: $output/rechner-archive-keyring.gpg)"
