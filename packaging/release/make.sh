#!/bin/bash
# Makes the release: build/public/, exactly the tree that gets published
# (the project page), from the packages that the build folders hold:
#
#   ./                    the site (a copy of build/wasm/site/)
#   apt/                  the signed apt repository (dists/, pool/ from
#                         build/apt), its key rechner-archive-keyring.gpg,
#                         the key's fingerprint (rechner-archive-keyring.fingerprint)
#                         and rechner.sources, ready for
#                         /etc/apt/sources.list.d/
#   download/             every other package of the version, once: the
#                         tarball of each Linux architecture, the Debian
#                         source package, the Windows zip and installer,
#                         the web zip; SHA256SUMS and SHA256SUMS.asc
#
# SHA256SUMS lists every download and every Debian package of the pool,
# each by its file name alone: the names are all different, and a user
# checks what they downloaded into one folder, from that folder
# (`sha256sum --ignore-missing -c SHA256SUMS`). The Debian packages stay in
# the pool (apt/pool/main/r/rechner/), not copied into download/.
#
# It takes only packages made from the commit that the checkout has out
# (each has its commit in PACKAGE.commit beside it), of the version that
# debian/changelog, CMake's project and NEWS.md's newest entry give, and
# names every one that is missing or stale with the command that builds
# it. The architecture and version of each Debian package are read from
# the package.
#
# usage: make.sh [--tag TAG]
#   --tag TAG   the release's git tag, such as v1.0.0: refused unless it is
#               the version (with a "v" before it) and, if the tag exists,
#               names the commit checked out; and the release is then
#               refused anywhere but at debian/control's Homepage, the
#               address that the README gives users
# Environment:
#   RECHNER_SIGNING_KEY   the fingerprint of the key that signs the apt
#                         repository and SHA256SUMS, in GnuPG's home
#                         (GNUPGHOME); required
#   RECHNER_PUBLIC_URL    the address that build/public/ is published at,
#                         such as https://example.org/rechner/; required
set -euo pipefail
shopt -s inherit_errexit

usage="usage: packaging/release/make.sh [--tag TAG]
  Makes build/public/, the published tree: the site, apt/ (the signed
  repository, its key and rechner.sources) and download/ (every package,
  SHA256SUMS, SHA256SUMS.asc), from the packages that this commit made.
  Needs RECHNER_SIGNING_KEY (a key's fingerprint in GNUPGHOME) and
  RECHNER_PUBLIC_URL (where build/public/ is published)."
fail() {
    echo "release: $*" >&2
    exit 1
}
tag=
while (($#)); do
    case $1 in
        --tag) (($# >= 2)) || { echo "$usage" >&2; exit 2; }; tag=$2; shift 2 ;;
        --tag=*) tag=${1#--tag=}; shift ;;
        -h | --help) echo "$usage"; exit 0 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=$root/build
public=$build/public

# The key and the address.
[[ -n ${RECHNER_SIGNING_KEY:-} ]] ||
    fail "set RECHNER_SIGNING_KEY to the fingerprint of the release key (in GnuPG's home, GNUPGHOME)"
fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$RECHNER_SIGNING_KEY" 2>/dev/null |
    sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -n 1) || true
[[ -n $fingerprint ]] ||
    fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no secret key $RECHNER_SIGNING_KEY to sign with"
[[ -n ${RECHNER_PUBLIC_URL:-} ]] ||
    fail "set RECHNER_PUBLIC_URL to the address that build/public/ is published at (such as https://example.org/rechner/)"
[[ $RECHNER_PUBLIC_URL =~ ^https?://[^/]+(/.*)?$ ]] ||
    fail "RECHNER_PUBLIC_URL is not an http or https address: $RECHNER_PUBLIC_URL"
public_url=${RECHNER_PUBLIC_URL%/}/
# A release is published where the package and the README say it is.
homepage=$(sed -n 's/^Homepage: *//p' debian/control)
if [[ -n $tag && $public_url != "${homepage%/}/" ]]; then
    fail "a release is published at debian/control's Homepage, $homepage, not at $public_url"
fi

# The commit: the packages must be made from it, and it from nothing else.
commit=$(git rev-parse HEAD)
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    fail "the checkout has uncommitted changes: a release is made from a commit (git status)"
fi

# The version, which every source must give alike.
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
declare -A versions=([debian/changelog]=$version)
versions[NEWS.md]=$(sed -n 's/^## \([^ ]*\) .*/\1/p' NEWS.md | head -n 1)
if [[ -n $tag ]]; then
    versions["the tag $tag"]=${tag#v}
    [[ $tag == v* ]] || fail "the tag $tag is not v<version>"
    if tagged=$(git rev-parse -q --verify "refs/tags/$tag^{commit}"); then
        [[ $tagged == "$commit" ]] || fail "the tag $tag names $tagged, not the commit checked out, $commit"
    fi
fi
for source in "${!versions[@]}"; do
    [[ ${versions[$source]} == "$version" ]] ||
        fail "$source says version '${versions[$source]}', debian/changelog $version"
done
echo "rechner $version, commit $commit"

# Every package, with the command that builds it.
missing=()
take() {  # file command: whether the file is there, made from this commit
    local made_from=
    if [[ ! -e $1 ]]; then
        missing+=("  ${1#"$root/"}: not built ($2)")
        return 1
    fi
    [[ ! -f $1.commit ]] || made_from=$(head -n 1 "$1.commit")
    if [[ $made_from != "$commit" ]]; then
        missing+=("  ${1#"$root/"}: made from ${made_from:-an unknown commit}, not $commit ($2)")
        return 1
    fi
}
downloads=()
# shellcheck source-path=SCRIPTDIR source=../../cmake/architectures.sh
source cmake/architectures.sh
for preset in "${architectures[@]}"; do
    file=$build/$preset/rechner-$version-linux-${architecture[$preset/tarball]}.tar.gz
    if take "$file" "cmake --workflow --preset $preset"; then downloads+=("$file"); fi
done
for file in "$build/windows/rechner-$version-win64.zip" "$build/windows/rechner-$version-win64.msi"; do
    if take "$file" "cmake --workflow --preset windows"; then downloads+=("$file"); fi
done
web_zip=$build/wasm/rechner-$version-web.zip
if take "$web_zip" "cmake --workflow --preset wasm"; then downloads+=("$web_zip"); fi
[[ -d $build/wasm/site ]] || missing+=("  build/wasm/site/: not built (cmake --workflow --preset wasm)")
apt_command="packaging/apt/build.sh . build/apt"
apt=$build/apt
for file in "$apt/packages/rechner_$version.dsc" "$apt/packages/rechner_$version.tar.xz"; do
    if take "$file" "$apt_command"; then downloads+=("$file"); fi
done
take "$apt/dists" "$apt_command" || true
if ((${#missing[@]})); then
    fail "not every package of $version is made from this commit, so nothing is published:" \
        $'\n'"$(printf '%s\n' "${missing[@]}")"
fi

# The repository as the apt build made it, whole (its index signed by the
# key of that build, which need not be the release key: the release signs
# it anew); in its pool one Debian package for each architecture of the
# table, each of this version and each the one that the apt build made
# from this commit.
gpgv --quiet --keyring "$apt/rechner-archive-keyring.gpg" "$apt/dists/stable/InRelease" 2>/dev/null ||
    fail "build/apt/dists/stable/InRelease has no good signature by the key of its build ($apt_command)"
declare -A debian_packages=()
while IFS= read -r -d '' deb; do
    deb_architecture=$(dpkg-deb -f "$deb" Architecture)
    package_version=$(dpkg-deb -f "$deb" Version)
    [[ $package_version == "$version" ]] ||
        fail "${deb#"$root/"} is version $package_version, not $version ($apt_command)"
    [[ -z ${debian_packages[$deb_architecture]-} ]] ||
        fail "the pool has two packages for $deb_architecture:" \
            "${debian_packages[$deb_architecture]#"$root/"} and ${deb#"$root/"}"
    built=$apt/packages/$(basename "$deb")
    if ! take "$built" "$apt_command" || ! cmp -s "$deb" "$built"; then
        fail "${deb#"$root/"} is not the package that $apt_command made from this commit"
    fi
    debian_packages[$deb_architecture]=$deb
done < <(find "$apt/pool" -name '*.deb' -print0)
for preset in "${architectures[@]}"; do
    [[ -n ${debian_packages[${architecture[$preset/debian]}]-} ]] ||
        fail "the pool has no package for ${architecture[$preset/debian]} ($apt_command)"
done
((${#debian_packages[@]} == ${#architectures[@]})) ||
    fail "the pool has packages for ${!debian_packages[*]}, the table only for its ${#architectures[@]} architectures"

# One file for each name: the downloads and the pool's packages are all
# listed by name alone.
declare -A named=()
for file in "${downloads[@]}" "${debian_packages[@]}"; do
    name=$(basename "$file")
    [[ -z ${named[$name]-} ]] || fail "two files are named $name: ${named[$name]#"$root/"} and ${file#"$root/"}"
    named[$name]=$file
done

# The tree, made beside the old one and put in its place when complete.
rm -rf "$public.new"
mkdir -p "$public.new"
cp -a "$build/wasm/site/." "$public.new/"
for folder in apt download; do
    [[ ! -e $public.new/$folder ]] || fail "the site has a $folder of its own, where the release puts its $folder/"
done
mkdir "$public.new/apt" "$public.new/download"
cp -a "$apt/dists" "$apt/pool" "$public.new/apt/"
# Signed by the release key: its index (InRelease, and Release.gpg for
# older clients), and the key that users give apt.
keyring=$public.new/apt/rechner-archive-keyring.gpg
gpg --batch --export --export-options export-minimal -- "$fingerprint" >"$keyring"
dists=$public.new/apt/dists/stable
rm -f "$dists/InRelease" "$dists/Release.gpg"
gpg --batch --yes --quiet --local-user "$fingerprint" --clearsign --output "$dists/InRelease" "$dists/Release"
gpg --batch --yes --quiet --local-user "$fingerprint" --armor --detach-sign --output "$dists/Release.gpg" "$dists/Release"
gpgv --quiet --keyring "$keyring" "$dists/InRelease" 2>/dev/null ||
    fail "InRelease does not verify with the published key"
echo "$fingerprint" >"$public.new/apt/rechner-archive-keyring.fingerprint"
cat >"$public.new/apt/rechner.sources" <<EOF
Types: deb
URIs: ${public_url}apt/
Suites: stable
Components: main
Signed-By: /etc/apt/keyrings/rechner-archive-keyring.gpg
EOF
cp "${downloads[@]}" "$public.new/download/"
(
    cd "$public.new"
    for file in "${downloads[@]}"; do
        sha256sum "download/$(basename "$file")"
    done
    for deb in "${debian_packages[@]}"; do
        sha256sum "apt/${deb#"$apt/"}"
    done
) | sed 's|  .*/|  |' | sort -k 2 >"$public.new/download/SHA256SUMS"
gpg --batch --yes --quiet --local-user "$fingerprint" --armor --detach-sign \
    --output "$public.new/download/SHA256SUMS.asc" "$public.new/download/SHA256SUMS"
gpgv --quiet --keyring "$keyring" "$public.new/download/SHA256SUMS.asc" "$public.new/download/SHA256SUMS" 2>/dev/null ||
    fail "SHA256SUMS.asc does not verify with the published key"
chmod -R u+rwX,go=rX "$public.new"
rm -rf "$public"
mv "$public.new" "$public"

echo "build/public/, to publish at $public_url:"
(cd "$public" && find . -type f -printf '%10s  %P\n' | sort -k 2)
echo "$(du -sb "$public" | cut -f1) bytes in $(find "$public" -type f | wc -l) files; the key: $fingerprint"
