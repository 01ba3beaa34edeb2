#!/bin/bash
# Checks that the packages are reproducible wherever they are built, as
# reproducible-builds.org and Debian test it: Debian's reprotest builds
# them twice from a clone of the checkout's commit and compares them byte
# for byte. The second build differs from the first in its folder, umask
# (002 against 022), time zone, locale (de_DE.UTF-8 against C.UTF-8), home
# folder, user and group (when given), host and domain name, kernel name
# and version (setarch), number of processors, PATH, environment, address
# space layout, and its clock, set months ahead (faketime).
#
# The packages: the Debian source package and this machine's package, made
# as packaging/apt/build.sh makes them (the source package from the
# commit, with source_package.sh, and the package built in that export by
# dpkg-buildpackage -B, here on the machine and without its tests: the
# keyring package is made at release time, by make.sh, from the keys), the
# tarball of every Linux architecture (cmake/architectures.txt), the
# Windows zip and installer and the web zip, built without their tests.
# Each is built once in each of the two builds: nothing more than it takes
# to compare every package's bytes.
#
# usage: check_reproducible.sh [--against-build] [USER:GROUP]
#   --against-build  compare with the packages that this checkout's build
#               folders hold, made from its commit (as CI's stages leave
#               them: the presets' packages do not depend on whether the
#               tests were built), instead of building them a first time;
#               only the Debian packages, which no preset builds on this
#               machine, are built twice
#   USER:GROUP  another user and group that the second build runs as
#               (through sudo, as reprotest does it); without it, the user
#               is not varied
# (check_reproducible.sh --build builds the packages in the current folder:
# what reprotest runs; --build-debian only the Debian packages.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# (The source package is native: its version is the project's.)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
# shellcheck source-path=SCRIPTDIR source=../cmake/architectures.sh
source "$root/cmake/architectures.sh"
presets=()
packages=()
for preset in "${architectures[@]}"; do
    presets+=("$preset")
    packages+=("build/$preset/rechner-$version-linux-${architecture[$preset/tarball]}.tar.gz")
done
presets+=(windows wasm)
packages+=("build/windows/rechner-$version-win64.zip" "build/windows/rechner-$version-win64.msi"
    "build/wasm/rechner-$version-web.zip")
debian=build/debian
packages+=("$debian/rechner_$version.dsc" "$debian/rechner_$version.tar.xz"
    "$debian/rechner_${version}_$(dpkg --print-architecture).deb")

if [[ ${1:-} == --build || ${1:-} == --build-debian ]]; then
    cd "$root"
    if [[ $1 == --build ]]; then
        for preset in "${presets[@]}"; do
            cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null
            cmake --build --preset "$preset" >/dev/null
            cpack --preset "$preset" >/dev/null
        done
    fi
    rm -rf "$debian"
    packaging/apt/source_package.sh . "$debian" --keep-tree >/dev/null
    (cd "$debian/rechner-$version" &&
        DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -B -Pnocheck --no-sign --no-pre-clean) \
        >"$debian/build.log" 2>&1 || { tail -n 40 "$debian/build.log"; exit 1; }
    [[ $1 == --build-debian ]] || ls -l "${packages[@]}"
    exit
fi

against_build=false
if [[ ${1:-} == --against-build ]]; then
    against_build=true
    shift
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Every temporary file (reprotest's copies of the source, the builds') in
# this check's folder, which goes with it. The second build's user reaches
# the folder and writes in its TMPDIR, as in /tmp.
chmod 755 "$scratch"
export TMPDIR=$scratch/tmp
mkdir -m 1777 "$TMPDIR"
git clone -q "$root" "$scratch/source"

# The second build's locale must be there: else the C library falls back
# to C, the first build's.
if ! grep -qix 'de_DE\.utf-\?8' <<<"$(locale -a)"; then
    echo "check_reproducible.sh needs the locale de_DE.UTF-8 (Debian: locales-all)"
    exit 1
fi

variations=(+all -fileordering locales.locale=de_DE.UTF-8)
if [[ -n ${1:-} ]]; then
    variations+=("user_group.available+=$1" domain_host.use_sudo=1)
    # reprotest calls "sudo -h localhost ...", which Debian 12's sudo
    # refuses ("-h" names a remote host, for listing privileges only): it
    # gets a sudo that leaves those two words out.
    mkdir "$scratch/bin"
    # shellcheck disable=SC2016 # (the wrapper's own $1 and $2)
    printf '%s\n' '#!/bin/sh' \
        'if [ "$1" = -h ] && [ "$2" = localhost ]; then shift 2; fi' \
        'exec /usr/bin/sudo "$@"' >"$scratch/bin/sudo"
    chmod 755 "$scratch/bin/sudo"
    export PATH=$scratch/bin:$PATH
else
    variations+=(-user_group)
fi
artifacts=""
for package in "${packages[@]}"; do
    artifacts+=" $(printf '%q' "$package")"
done
# The first build: the build folders' packages, as they are, and the
# Debian packages built here without variations; or reprotest's own.
control_build=()
if $against_build; then
    commit=$(git -C "$root" rev-parse HEAD)
    mkdir -p "$scratch/control/source-root"
    (cd "$scratch/source" && bash packaging/check_reproducible.sh --build-debian)
    for package in "${packages[@]}"; do
        mkdir -p "$(dirname "$scratch/control/source-root/$package")"
        if [[ $package == "$debian"/* ]]; then
            cp "$scratch/source/$package" "$scratch/control/source-root/$package"
        elif [[ $(cat "$root/$package.commit" 2>/dev/null) != "$commit" ]]; then
            echo "$package is not there, or not made from $commit; build it, or leave out --against-build"
            exit 1
        else
            cp "$root/$package" "$scratch/control/source-root/$package"
        fi
    done
    rm -rf "$scratch/source/build"
    control_build=(--control-build "$scratch/control")
fi

status=0
reprotest "${control_build[@]}" --no-diffoscope --store-dir "$scratch/built" --verbosity 1 \
    --variations "$(IFS=,; echo "${variations[*]}")" \
    -s "$scratch/source" "bash packaging/check_reproducible.sh --build" "$artifacts" || status=$?
if ((status != 0)); then
    echo "Not reproducible; how the packages differ:"
    for package in "${packages[@]}"; do
        control=$scratch/built/control/source-root/$package
        ! $against_build || control=$scratch/control/source-root/$package
        experiment=$scratch/built/experiment-1/source-root/$package
        if [[ ! -f $control || ! -f $experiment ]]; then
            echo "--- $package: not built"
        elif ! cmp -s "$control" "$experiment"; then
            echo "--- $package"
            case $package in
                *.tar.gz) diff <(tar tvzf "$control") <(tar tvzf "$experiment") || true ;;
                *.zip) diff <(zipinfo -v "$control") <(zipinfo -v "$experiment") | head -n 20 || true ;;
                *.deb) diff <(dpkg-deb -I "$control"; dpkg-deb -c "$control") \
                    <(dpkg-deb -I "$experiment"; dpkg-deb -c "$experiment") || true ;;
                *) cmp -l "$control" "$experiment" | head -n 10 || true ;;
            esac
        fi
    done
fi
exit $status
