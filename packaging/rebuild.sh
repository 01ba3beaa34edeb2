#!/bin/bash
# Builds every product that a release publishes once more, from the commit
# that the checkout has out (a clone of it, OUTPUT-FOLDER/source), and
# lists each one's checksum in OUTPUT-FOLDER/SHA256SUMS: what the release's
# sign.sh compares the products with before the key signs them.
#
#   presets   the tarball of each Linux architecture
#             (cmake/architectures.txt), the Windows zip and installer and
#             the web zip, by their presets without the tests; and the
#             site, each file as site/PATH
#   debian    the Debian source package (.dsc, .tar.xz) and every
#             architecture's package, in chroots of its own
#             (packaging/apt/build.sh --packages-only, without the tests)
#   keyring   the keyring package (packaging/release/keyring_package.sh),
#             and what the release gives of it beside it, as
#             keyring/rechner-archive-keyring.gpg and keyring/rechner.sources
#
# Each product is named as the release names it (a package by its file
# name). The parts are built side by side.
#
# With --list, nothing but the keyring package is built: the list is of
# the products that CHECKOUT's build folders hold (build/PRESET/,
# build/wasm/site/, build/apt/packages/: what CI's stages build), to
# compare with a rebuild's.
#
# usage: rebuild.sh [--parts PART[,PART...]] [--list CHECKOUT] OUTPUT-FOLDER
#   (every part, built)
# Environment: what the parts need: RECHNER_PUBLIC_URL and, for a release
# without a tag, RECHNER_SIGNING_KEY (keyring_package.sh); RECHNER_APT_LANES
# and RECHNER_DEBIAN_MIRROR (build.sh).
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
fail_prefix=rebuild.sh
# shellcheck source=lib.sh
source "$root/packaging/lib.sh"
usage="usage: packaging/rebuild.sh [--parts PART[,PART...]] [--list CHECKOUT] OUTPUT-FOLDER
  parts: presets, debian, keyring (all)"
parts=presets,debian,keyring
list=
while [[ ${1-} == --* ]]; do
    (($# >= 2)) || { echo "$usage" >&2; exit 2; }
    case $1 in
        --parts) parts=$2 ;;
        --list) list=$(cd "$2" && pwd) ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift 2
done
[[ $# == 1 && $1 != -* ]] || { echo "$usage" >&2; exit 2; }
for part in ${parts//,/ }; do
    [[ $part == presets || $part == debian || $part == keyring ]] || { echo "$usage" >&2; exit 2; }
done
mkdir -p "$1"
output=$(cd "$1" && pwd)
version=$("$root/packaging/version.sh")
commit=$(git -C "$root" rev-parse HEAD)
rm -f "$output/SHA256SUMS" "$output"/*.sums
# shellcheck source=../cmake/architectures.sh
source "$root/cmake/architectures.sh"

# The lists, from where the products are: the presets' build folders, the
# Debian packages' folder, the keyring package's folder.
list_presets() {  # build-folder
    (
        cd "$1"
        for preset in "${architectures[@]}"; do
            sha256sum "$preset/rechner-$version-linux-${architecture[$preset/tarball]}.tar.gz"
        done
        sha256sum "windows/rechner-$version-win64.zip" "windows/rechner-$version-win64.msi" "wasm/rechner-$version-web.zip"
    ) | sed 's|  [^ ]*/|  |'
    (cd "$1/wasm/site" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum) | sed 's|  |  site/|'
}
list_debian() {  # packages-folder
    local files=("rechner_$version.dsc" "rechner_$version.tar.xz") preset
    for preset in "${architectures[@]}"; do
        files+=("rechner_${version}_${architecture[$preset/debian]}.deb")
    done
    (cd "$1" && sha256sum "${files[@]}")
}
list_keyring() {  # keyring-folder
    (
        cd "$1"
        sha256sum "rechner-archive-keyring_${version}_all.deb"
        sha256sum rechner-archive-keyring.gpg rechner.sources | sed 's|  |  keyring/|'
    )
}

# The parts, built.
presets() {
    local preset
    # (Each build on several cores: a few at once.)
    side_by_side=$((($(nproc) + 3) / 4))
    for preset in "${architectures[@]}" windows wasm; do
        start "$preset" "$output/preset-$preset.log" build_preset "$preset"
    done
    for preset in "${architectures[@]}" windows wasm; do
        finish "$preset" || { cat "$output/preset-$preset.log"; fail "the preset $preset could not be built"; }
    done
    list_presets "$source/build" >"$output/presets.sums"
}
build_preset() {  # preset
    cd "$source"
    cmake --preset "$1" -DBUILD_TESTING=OFF >/dev/null
    cmake --build --preset "$1" >/dev/null
    cpack --preset "$1" >/dev/null
}
debian() {
    DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
        "$root/packaging/apt/build.sh" --packages-only "$source" "$output/apt" >"$output/debian.log" 2>&1 ||
        { tail -n 60 "$output/debian.log"; fail "the Debian packages could not be built (log: $output/debian.log)"; }
    list_debian "$output/apt/packages" >"$output/debian.sums"
}
keyring() {
    # (The commit's own debian/keys/ and debian/rules.)
    "$root/packaging/release/keyring_package.sh" "$output/keyring" >"$output/keyring.log" 2>&1 ||
        { cat "$output/keyring.log"; fail "the keyring package could not be built"; }
    list_keyring "$output/keyring" >"$output/keyring.sums"
}

started=$SECONDS
if [[ -n $list ]]; then
    for part in ${parts//,/ }; do
        case $part in
            presets) list_presets "$list/build" ;;
            debian) list_debian "$list/build/apt/packages" ;;
            keyring) keyring && cat "$output/keyring.sums" ;;
        esac
    done >"$output/SHA256SUMS"
    echo "$(wc -l <"$output/SHA256SUMS") products of $list: $output/SHA256SUMS"
    exit
fi
source=$output/source
rm -rf "$source"
git clone --quiet --no-checkout "$root" "$source"
git -C "$source" checkout --quiet --detach "$commit"
echo "rebuilding $parts of rechner $version, commit $commit"
for part in ${parts//,/ }; do
    start "part-$part" "$output/part-$part.log" "$part"
done
status=0
for part in ${parts//,/ }; do
    if finish "part-$part"; then
        echo "$part: $(wc -l <"$output/$part.sums") products"
    else
        cat "$output/part-$part.log"
        status=1
    fi
done
((status == 0)) || fail "the rebuild failed"
for part in ${parts//,/ }; do
    cat "$output/$part.sums"
done >"$output/SHA256SUMS"
echo "$(wc -l <"$output/SHA256SUMS") products rebuilt in $((SECONDS - started)) s: $output/SHA256SUMS"
