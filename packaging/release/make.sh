#!/bin/bash
# Makes the release: build/public/, exactly the tree that gets published
# (the project page), from the packages that the build folders hold, on
# top of the release before it:
#
#   ./                  the site (a copy of build/wasm/site/)
#   apt/                the signed apt repository: dists/ (with by-hash
#                       indexes) and pool/main/r/rechner/ with every
#                       version ever released of every architecture's
#                       package, of the keyring package and of the source
#                       package, and each Debian package's .buildinfo;
#                       and, for the first step on a new system, the
#                       newest keyring package as rechner-archive-keyring.deb
#                       with its checksum (.deb.sha256), its keys
#                       (rechner-archive-keyring.gpg) and its apt entry
#                       (rechner.sources)
#   download/VERSION/   for every version ever released: the tarball of each
#                       Linux architecture, the Debian source package, the
#                       Windows zip and installer, the web zip, and that
#                       release's SHA256SUMS and SHA256SUMS.asc, as it made
#                       them
#   download/           index.html (every version's files), and SHA256SUMS with
#                       SHA256SUMS.asc: every file under download/ by its
#                       path, signed by this release's keys
#
# A version's SHA256SUMS lists its downloads, its Debian packages and their
# .buildinfo files, each by its file name alone: the names are all
# different, and a user checks what they downloaded into one folder, from
# that folder (`sha256sum --ignore-missing -c SHA256SUMS`).
#
# The previous release's tree (fetched from its address, or a folder) is
# taken only after it is checked: its download/SHA256SUMS and its
# InRelease must carry a good signature by a key of this release's keyring
# (and no bad or revoked one), and every file taken must match its
# checksum there (a Debian package or .buildinfo: its version's
# SHA256SUMS; an index kept under by-hash: its name in what InRelease's
# signature covers, as gpgv gives it out; an InRelease with text outside
# its signed part is refused). A version that the previous tree holds and
# this one makes again is made afresh.
#
# The keyring package, rechner-archive-keyring, is built here from the
# commit (packaging/release/keyring_package.sh, which the release's
# rebuild runs too): it holds every key of debian/keys/ and the
# repository's apt entry at the release's address. A release made without
# --tag (a rehearsal, CI) adds the public part of each signing key that
# debian/keys/ lacks. Nothing of the products runs here: they are data,
# which sign.sh compares with the rebuild's before it signs.
#
# It takes only packages made from the commit that the checkout has out
# (each has its commit in PACKAGE.commit beside it), of the version that
# debian/changelog and NEWS.md's newest entry give, and names every one
# that is missing or stale with the command that builds it.
#
# The tree is made unsigned, and make.sh needs no secret key: sign.sh signs
# it (the apt repository's InRelease and Release.gpg, this version's
# SHA256SUMS.asc, and download/SHA256SUMS, which lists them). What sign.sh
# checks before it signs, make.sh leaves in .unsigned/: SHA256SUMS, every
# file of the tree with its checksum, and sign, the files to sign.
#
# usage: make.sh [--tag TAG | --rehearse TAG] [--previous URL|FOLDER|none]
#                [--distrust-previous REASON] [--previous-sums FILE]
#   --tag TAG         the release's git tag, such as v1.0.0: refused unless
#                     it is the version (with a "v" before it) and, if the
#                     tag exists, names the commit checked out; the release
#                     is then refused anywhere but at debian/control's
#                     Homepage, with a key of debian/keys/ that
#                     README.md does not name, without the previous
#                     release when NEWS.md has one, or on top of a previous
#                     tree that holds a newer version (a re-run of an older
#                     tag after a newer one)
#   --rehearse TAG    made as a release without a tag, but every check that
#                     --tag TAG makes of the commit and the previous tree
#                     is made too, and each that would refuse is said
#                     ("a tag TAG made now would be refused: ..."), without
#                     failing (the address and the signing keys are the
#                     tag's job's, and not checked)
#   --previous WHERE  the previous release: the address it is published at,
#                     a folder holding its tree, or none (the first
#                     release); with --tag, RECHNER_PUBLIC_URL unless
#                     NEWS.md has but one version; without it, none
#   --distrust-previous REASON
#                     nothing of the previous release is taken (its primary
#                     key has leaked): the tree holds this version alone,
#                     and download/VERSION/PREVIOUS-RELEASES-DISTRUSTED.txt
#                     (in its SHA256SUMS, shown on download/index.html, and
#                     carried on by every later release) gives REASON
#   --previous-sums FILE
#                     the previous release's download/SHA256SUMS, as the
#                     maintainer vouched for it by other means (each file
#                     checked against its attestation), after its signing
#                     subkey leaked and was revoked: the previous tree's
#                     signatures are not relied on, and it is taken only as
#                     FILE and the version SHA256SUMS that FILE vouches for
#                     say (any file that differs refuses it); its by-hash
#                     indexes, which only its InRelease vouches for, are
#                     left out
# Environment:
#   RECHNER_SIGNING_KEY   without --tag: the fingerprints of the keys that
#                         will sign (separated by spaces), whose public
#                         parts (in GnuPG's home, GNUPGHOME) the keyring
#                         package gets where debian/keys/ lacks them; with
#                         --tag not used (sign.sh refuses a key that the
#                         tree's keyring lacks)
#   RECHNER_PUBLIC_URL    the address that build/public/ is published at,
#                         such as https://example.org/rechner/; required
set -euo pipefail
shopt -s inherit_errexit

usage="usage: packaging/release/make.sh [--tag TAG | --rehearse TAG] [--previous URL|FOLDER|none]
                                  [--distrust-previous REASON] [--previous-sums FILE]
  Makes build/public/, the published tree, unsigned (sign.sh signs it), on
  top of the previous release: the site, apt/ (the repository with every
  version, the keyring package, its keys and rechner.sources) and download/
  (each version's packages and SHA256SUMS), from the packages that this
  commit made. Needs RECHNER_PUBLIC_URL (where build/public/ is published),
  and without --tag RECHNER_SIGNING_KEY (the fingerprints of the keys that
  will sign, public parts in GNUPGHOME)."
root=$(cd "$(dirname "$0")/../.." && pwd)
fail_prefix=release
# shellcheck source=../lib.sh
source "$root/packaging/lib.sh"
tag=
rehearse=
previous=
distrust_previous=
previous_sums=
while (($#)); do
    case $1 in
        --tag | --rehearse | --previous | --distrust-previous | --previous-sums)
            (($# >= 2)) || { echo "$usage" >&2; exit 2; }
            option=${1#--}
            declare "${option//-/_}=$2"
            shift 2
            ;;
        --tag=* | --rehearse=* | --previous=* | --distrust-previous=* | --previous-sums=*)
            option=${1%%=*}
            option=${option#--}
            declare "${option//-/_}=${1#*=}"
            shift
            ;;
        -h | --help) echo "$usage"; exit 0 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[[ -z $tag || -z $rehearse ]] || fail "--tag and --rehearse exclude each other"
if [[ -n $distrust_previous ]]; then
    [[ -z $previous || $previous == none ]] ||
        fail "--distrust-previous takes nothing of the previous release: give no --previous"
    [[ -z $previous_sums ]] || fail "--distrust-previous and --previous-sums exclude each other"
    previous=none
fi
if [[ -n $previous_sums ]]; then
    [[ -f $previous_sums ]] || fail "--previous-sums: no such file: $previous_sums"
    previous_sums=$(cd "$(dirname "$previous_sums")" && pwd)/$(basename "$previous_sums")
fi
# What a tag refuses: with --tag a failure; with --rehearse said, and the
# release made all the same.
as_tag=${tag:-$rehearse}
would_refuse=0
refuse_for_tag() {  # message
    if [[ -n $tag ]]; then
        fail "$*"
    elif [[ -n $rehearse ]]; then
        echo "a tag $rehearse made now would be refused: $*"
        would_refuse=$((would_refuse + 1))
    fi
}
cd "$root"
build=$root/build
public=$build/public
for tool in gpg gpgv dpkg-buildpackage dpkg-source apt-ftparchive xz; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (Debian: gpg gpgv dpkg-dev debhelper apt-utils xz-utils)"
done
[[ -f /usr/share/perl5/Debian/Debhelper/Dh_Lib.pm ]] || fail "debhelper is missing: it builds the keyring package"
/usr/bin/python3 -c 'import debian.deb822' 2>/dev/null ||
    fail "python3-debian is missing: it reads the previous release's Release file (release_sums.py)"
work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-release.XXXXXX")
trap 'gpgconf --homedir "$work/gnupg" --kill gpg-agent 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/gnupg"
primary_of() {  # keyring-file-or-armoured-key: the primary fingerprint of each key in it
    gpg --homedir "$work/gnupg" --batch --quiet --with-colons --show-keys "$1" | fingerprints
}

# The keys and the address. (make.sh signs nothing: a release without a
# tag names the keys that will sign it, for its keyring package.)
signing_primaries=()
if [[ -z $tag ]]; then
    read -r -a signing_keys <<<"${RECHNER_SIGNING_KEY:-}"
    for key in "${signing_keys[@]}"; do
        fingerprint=$(gpg --batch --with-colons --list-keys -- "$key" 2>/dev/null | fingerprints | head -n 1) || true
        [[ -n $fingerprint ]] ||
            fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no key $key (RECHNER_SIGNING_KEY), whose public part the keyring package needs"
        signing_primaries+=("$fingerprint")
    done
fi
[[ -n ${RECHNER_PUBLIC_URL:-} ]] ||
    fail "set RECHNER_PUBLIC_URL to the address that build/public/ is published at (such as https://example.org/rechner/)"
[[ $RECHNER_PUBLIC_URL =~ ^https?://[^/]+(/.*)?$ ]] ||
    fail "RECHNER_PUBLIC_URL is not an http or https address: $RECHNER_PUBLIC_URL"
public_url=${RECHNER_PUBLIC_URL%/}/
# A release is published where the package and the README say it is. (A
# rehearsal is served elsewhere by design: the tag's job gives the address.)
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
versions[NEWS.md]=$(packaging/version.sh) || fail "NEWS.md gives no version (packaging/version.sh)"
for source in "${!versions[@]}"; do
    [[ ${versions[$source]} == "$version" ]] ||
        fail "$source says version '${versions[$source]}', debian/changelog $version"
done
if [[ -n $as_tag ]]; then
    if [[ $as_tag != "v$version" ]]; then
        refuse_for_tag "the tag $as_tag is not v$version, the version that debian/changelog and NEWS.md give"
    fi
    if tagged=$(git rev-parse -q --verify "refs/tags/$as_tag^{commit}") && [[ $tagged != "$commit" ]]; then
        refuse_for_tag "the tag $as_tag names $tagged, not the commit checked out, $commit"
    fi
fi
echo "rechner $version, commit $commit${tag:+, the tag $tag}${rehearse:+, rehearsing the tag $rehearse}"

# The keyring: every key of debian/keys/, each in a file named by
# its fingerprint; a tagged release's keys are those that README.md names.
declare -A key_files=()
for file in debian/keys/*.asc; do
    [[ -f $file ]] || continue
    mapfile -t found < <(primary_of "$file")
    [[ ${#found[@]} == 1 && $file == */${found[0]}.asc ]] ||
        fail "$file must hold one key, named by its fingerprint (it holds: ${found[*]:-none})"
    key_files[${found[0]}]=$file
done
readme_text=$(tr -d ' \n' <README.md)
if [[ -n $as_tag ]]; then
    ((${#key_files[@]})) || refuse_for_tag "debian/keys/ holds no key (doc/release.md, The project's keys)"
    for fingerprint in "${!key_files[@]}"; do
        [[ $readme_text == *"$fingerprint"* ]] ||
            refuse_for_tag "README.md does not give the fingerprint of ${key_files[$fingerprint]}: users could not check the key"
    done
fi

# The previous release.
mapfile -t released < <(packaging/version.sh --all)
news_versions=${#released[@]}
if [[ -z $previous ]]; then
    previous=none
    [[ -z $tag ]] || ((news_versions <= 1)) || previous=$public_url
fi
if [[ $previous == none && -n $as_tag && -z $distrust_previous ]] && ((news_versions > 1)); then
    refuse_for_tag "NEWS.md names earlier versions: a release is made on top of the previous one (--previous, or --distrust-previous REASON after a leak of the primary key)"
fi
[[ $previous != none || -z $previous_sums ]] || fail "--previous-sums needs the previous release (--previous)"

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
packages=$build/apt/packages
dsc=$packages/rechner_$version.dsc
for file in "$dsc" "$packages/rechner_$version.tar.xz"; do
    if take "$file" "$apt_command"; then downloads+=("$file"); fi
done
# A package for each architecture of the table, with its .buildinfo.
debian_packages=()
for preset in "${architectures[@]}"; do
    deb=$packages/rechner_${version}_${architecture[$preset/debian]}.deb
    take "$deb" "$apt_command" || continue
    [[ $(dpkg-deb -f "$deb" Version) == "$version" && $(dpkg-deb -f "$deb" Architecture) == "${architecture[$preset/debian]}" ]] ||
        fail "${deb#"$root/"} is $(dpkg-deb -f "$deb" Version) for $(dpkg-deb -f "$deb" Architecture) ($apt_command)"
    grep -q " $(sha256sum "$deb" | cut -d' ' -f1) [0-9]* $(basename "$deb")$" "${deb%.deb}.buildinfo" 2>/dev/null ||
        fail "${deb#"$root/"} has no .buildinfo that names it ($apt_command)"
    debian_packages+=("$deb" "${deb%.deb}.buildinfo")
done
if ((${#missing[@]})); then
    fail "not every package of $version is made from this commit, so nothing is published:" \
        $'\n'"$(printf '%s\n' "${missing[@]}")"
fi

# The keyring package, from the commit (not from the source package that
# CI made, which is only compared with the rebuild's before it is signed:
# nothing of the products runs here).
echo "=== the keyring package"
RECHNER_PUBLIC_URL=$public_url RECHNER_SIGNING_KEY=${signing_primaries[*]} \
    packaging/release/keyring_package.sh "$work/keyring-package"
keyring_deb=$work/keyring-package/rechner-archive-keyring_${version}_all.deb
debian_packages+=("$keyring_deb" "$work/keyring-package/rechner_${version}_all.buildinfo")
keyring=$work/keyring-package/rechner-archive-keyring.gpg
mapfile -t keys < <(primary_of "$keyring")
echo "$(basename "$keyring_deb"), its keys: ${keys[*]}"
for fingerprint in "${signing_primaries[@]}"; do
    [[ " ${keys[*]} " == *" $fingerprint "* ]] || fail "the keyring package lacks the signing key $fingerprint"
done

# Whether a signed file has a good signature by a key of the keyring (a
# signature by a key that it lacks, of a key change, is passed over; any
# bad one fails).
signed_by_keyring() {  # keyring signed-file [data-file]; what is wrong in signature_problem
    local status
    status=$(gpgv --status-fd 1 --keyring "$@" 2>/dev/null) || true
    signature_problem=$(sed -n 's/^\[GNUPG:\] \(BADSIG\|EXPKEYSIG\|REVKEYSIG\|EXPSIG\) \([0-9A-F]*\).*/\1 \2/p' <<<"$status" | tr '\n' ' ')
    grep -q '^\[GNUPG:\] VALIDSIG ' <<<"$status" || signature_problem+="no good signature"
    [[ -z $signature_problem ]]
}
# Whether a clearsigned file is its signed part alone: gpgv takes text
# before and after it, which nothing vouches for.
only_signed_text() {  # file
    local first last
    first=$(head -n 1 "$1")
    last=$(tail -n 1 "$1")
    [[ $first == "-----BEGIN PGP SIGNED MESSAGE-----" && $last == "-----END PGP SIGNATURE-----" &&
        $(grep -c -- '^-----BEGIN PGP SIGNED MESSAGE-----$' "$1") == 1 &&
        $(grep -c -- '^-----BEGIN PGP SIGNATURE-----$' "$1") == 1 ]]
}
name_pattern='^[A-Za-z0-9][A-Za-z0-9.+~_-]*$'
distrusted_name=PREVIOUS-RELEASES-DISTRUSTED.txt

echo "=== the previous release: $previous"
if [[ -n $distrust_previous ]]; then
    echo "nothing of the previous release is taken (--distrust-previous): $distrust_previous"
fi
old=$work/previous
mkdir -p "$old"
get() {  # path: the previous tree's file, into $old/path
    mkdir -p "$(dirname "$old/$1")"
    if [[ $previous =~ ^https?:// ]]; then
        /usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" download-file "${previous%/}/$1" "$old/$1" \
            >/dev/null 2>&1 || fail "the previous release has no $1 at ${previous%/}/ (or it could not be fetched)"
    else
        [[ -f $previous/$1 ]] || fail "the previous release has no $1 in $previous"
        cp "$previous/$1" "$old/$1"
    fi
}
matches() {  # file sha256
    [[ $(sha256sum "$1" | cut -d' ' -f1) == "$2" ]]
}
previous_versions=()
declare -A previous_pool=()
if [[ $previous != none ]]; then
    [[ $previous =~ ^https?:// || -d $previous ]] || fail "--previous: no such folder or address: $previous"
    get download/SHA256SUMS
    if [[ -n $previous_sums ]]; then
        # Its signatures are by a key that this release's keyring revokes:
        # what vouches for it is the file that the maintainer checked.
        cmp -s "$previous_sums" "$old/download/SHA256SUMS" ||
            fail "the previous release's download/SHA256SUMS is not $previous_sums (--previous-sums): nothing of it is taken"
        echo "the previous release's signatures are not relied on (--previous-sums): it is taken where it matches $previous_sums, sha256 $(sha256sum "$previous_sums" | cut -d' ' -f1)"
    else
        get download/SHA256SUMS.asc
        signed_by_keyring "$keyring" "$old/download/SHA256SUMS.asc" "$old/download/SHA256SUMS" ||
            fail "the previous release's download/SHA256SUMS has no good signature by a key of this release's keyring (gpgv: $signature_problem): nothing of it is taken"
    fi
    while read -r sum path; do
        [[ ${path%%/*} =~ $name_pattern && ${path#*/} =~ $name_pattern ]] ||
            fail "the previous release's download/SHA256SUMS names $path"
        # (This version, if the previous tree has it, is made afresh:
        # nothing of it is taken.)
        [[ ${path%%/*} == "$version" ]] && continue
        get "download/$path"
        matches "$old/download/$path" "$sum" || fail "the previous release's download/$path does not match its checksum"
    done <"$old/download/SHA256SUMS"
    for folder in "$old"/download/*/; do
        [[ -d $folder ]] || continue
        previous_version=$(basename "$folder")
        previous_versions+=("$previous_version")
        [[ -f $folder/SHA256SUMS ]] || fail "the previous release's download/$previous_version has no SHA256SUMS"
        while read -r sum name; do
            [[ $name == *.deb || $name == *.buildinfo ]] || continue
            [[ $name =~ $name_pattern ]] || fail "download/$previous_version/SHA256SUMS names $name"
            get "apt/pool/main/r/rechner/$name"
            matches "$old/apt/pool/main/r/rechner/$name" "$sum" ||
                fail "the previous release's pool file $name does not match download/$previous_version/SHA256SUMS"
            previous_pool[$name]=$old/apt/pool/main/r/rechner/$name
        done <"$folder/SHA256SUMS"
    done
    # Its indexes, kept under by-hash, so that an apt that reads its
    # InRelease from a cache still finds them: those that its signature
    # covers, read from what gpgv gives out, by a parser of Release files.
    if [[ -n $previous_sums ]]; then
        echo "its indexes under by-hash are left out: only its InRelease, signed by the revoked key, vouches for them"
    else
        get apt/dists/stable/InRelease
        signed_by_keyring "$keyring" "$old/apt/dists/stable/InRelease" ||
            fail "the previous release's InRelease has no good signature by a key of this release's keyring (gpgv: $signature_problem): nothing of it is taken"
        only_signed_text "$old/apt/dists/stable/InRelease" ||
            fail "the previous release's InRelease holds text outside its signed part: nothing of it is taken"
        # (gpgv fails where a signature's key is not in the keyring, as
        # after a key change; the good one was checked above.)
        gpgv --keyring "$keyring" --output "$work/previous-Release" "$old/apt/dists/stable/InRelease" \
            >/dev/null 2>&1 || true
        [[ -s $work/previous-Release ]] || fail "gpgv gives out no signed text of the previous release's InRelease"
        /usr/bin/python3 "$root/packaging/release/release_sums.py" "$work/previous-Release" >"$work/previous-sums" ||
            fail "the previous release's InRelease is not a Release file"
        while read -r sum _ path; do
            [[ $path =~ ^[a-z0-9-]+/[a-z0-9-]+/[A-Za-z]+(\.gz|\.xz)?$ ]] || fail "the previous InRelease names $path"
            get "apt/dists/stable/$(dirname "$path")/by-hash/SHA256/$sum"
            matches "$old/apt/dists/stable/$(dirname "$path")/by-hash/SHA256/$sum" "$sum" ||
                fail "the previous release's by-hash file of $path does not match its name"
        done <"$work/previous-sums"
    fi
    # A tagged release follows the version before it in NEWS.md (a
    # previous tree without it, a cache from before that release, would
    # drop it), and no newer one (an older tag's run, re-run after a newer
    # tag's, would publish an older tree over it).
    if [[ -n $as_tag ]]; then
        before=$(packaging/version.sh --all | sed -n 2p)
        if [[ " ${previous_versions[*]} " != *" $before "* ]]; then
            refuse_for_tag "the previous release's tree has no $before, NEWS.md's version before $version (${previous_versions[*]})"
        fi
        for previous_version in "${previous_versions[@]}"; do
            if dpkg --compare-versions "$previous_version" gt "$version"; then
                refuse_for_tag "the previous release's tree holds $previous_version, newer than $version: a release never replaces a newer one"
            fi
        done
    fi
    echo "taken, each checked: ${#previous_versions[@]} versions (${previous_versions[*]}), ${#previous_pool[@]} pool files"
fi

# One file for each name: every version's downloads and pool files are
# listed by name alone.
declare -A named=()
for file in "${downloads[@]}" "${debian_packages[@]}"; do
    name=$(basename "$file")
    [[ -z ${named[$name]-} ]] || fail "two files are named $name: ${named[$name]#"$root/"} and ${file#"$root/"}"
    named[$name]=$file
done

echo "=== the tree"
rm -rf "$public.new"
mkdir -p "$public.new"
cp -a "$build/wasm/site/." "$public.new/"
for folder in apt download; do
    [[ ! -e $public.new/$folder ]] || fail "the site has a $folder of its own, where the release puts its $folder/"
done
pool=$public.new/apt/pool/main/r/rechner
mkdir -p "$pool" "$public.new/download/$version"
for name in "${!previous_pool[@]}"; do
    cp "${previous_pool[$name]}" "$pool/"
done
# The earlier versions' downloads, and their source packages in the pool
# too; then this version's packages.
for version_folder in "${previous_versions[@]}"; do
    cp -a "$old/download/$version_folder" "$public.new/download/"
    cp "$old/download/$version_folder/rechner_$version_folder.dsc" \
        "$old/download/$version_folder/rechner_$version_folder.tar.xz" "$pool/"
done
cp "${debian_packages[@]}" "$dsc" "${dsc%.dsc}.tar.xz" "$pool/"
cp "${downloads[@]}" "$public.new/download/$version/"
if [[ -n $distrust_previous ]]; then
    printf 'Rechner %s was made without any file of the releases before it, which are not to be trusted: %s\n' \
        "$version" "$distrust_previous" >"$public.new/download/$version/$distrusted_name"
fi

# The repository's indexes, by apt-ftparchive (which keeps every version),
# each also under by-hash/SHA256/, as Debian's archive has them (DoByHash,
# which says Acquire-By-Hash: yes); the previous release's there too. The Release file gives MD5Sum and SHA256
# alone, as Debian's does: apt fetches by the strongest hash listed, which
# must be the one under by-hash.
dists=$public.new/apt/dists/stable
debian_architectures=()
for preset in "${architectures[@]}"; do
    debian_architectures+=("${architecture[$preset/debian]}")
done
(
    cd "$public.new/apt"
    for debian in "${debian_architectures[@]}"; do
        mkdir -p "dists/stable/main/binary-$debian"
        apt-ftparchive --arch "$debian" packages pool >"dists/stable/main/binary-$debian/Packages"
    done
    mkdir -p dists/stable/main/source
    apt-ftparchive sources pool >dists/stable/main/source/Sources 2>/dev/null
    for index in dists/stable/main/*/Packages dists/stable/main/source/Sources; do
        gzip -9 -n -k "$index"
        xz -9 -k "$index"
    done
)
for debian in "${debian_architectures[@]}"; do
    grep -q "^Filename: pool/main/r/rechner/rechner_${version}_$debian.deb$" "$dists/main/binary-$debian/Packages" ||
        fail "the index of $debian lacks rechner_${version}_$debian.deb"
done
# (Date: now. apt refuses a Release file dated in the future, as the
# changelog's day may be in some time zone.)
release_date=$(date -u -R)
(
    cd "$dists"
    apt-ftparchive -o APT::FTPArchive::Release::Origin=Rechner -o APT::FTPArchive::Release::Label=Rechner \
        -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
        -o APT::FTPArchive::Release::Architectures="${debian_architectures[*]}" \
        -o APT::FTPArchive::Release::Components=main \
        -o APT::FTPArchive::Release::SHA1=false -o APT::FTPArchive::Release::SHA512=false \
        -o APT::FTPArchive::Release::Description="kindergeld, porto and verbrauch, three small German-speaking console calculators" \
        -o APT::FTPArchive::Release::Date="$release_date" -o APT::FTPArchive::DoByHash=true release . >"$work/Release"
    mv "$work/Release" Release
)
grep -q '^Acquire-By-Hash: yes$' "$dists/Release" || fail "the Release file has no Acquire-By-Hash"
if [[ -d $old/apt/dists/stable ]]; then
    (cd "$old/apt/dists/stable" && find . -path '*/by-hash/SHA256/*' -type f -print0) |
        while IFS= read -r -d '' file; do
            mkdir -p "$(dirname "$dists/$file")"
            cp -n "$old/apt/dists/stable/$file" "$dists/$file"
        done
fi
# The first step on a new system: the newest keyring package, under a name
# that stays, its checksum, and what it installs.
cp "$keyring_deb" "$public.new/apt/rechner-archive-keyring.deb"
(cd "$public.new/apt" && sha256sum rechner-archive-keyring.deb >rechner-archive-keyring.deb.sha256)
cp "$keyring" "$public.new/apt/rechner-archive-keyring.gpg"
cp "$work/keyring-package/rechner.sources" "$public.new/apt/rechner.sources"

(
    cd "$public.new/download/$version"
    sha256sum -- *
    cd "$pool"
    for file in "${debian_packages[@]}"; do
        sha256sum "$(basename "$file")"
    done
) | sort -k 2 >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$public.new/download/$version/SHA256SUMS"
# The list of versions, newest first, each with a link to every one of its
# files (a folder's address shows nothing on a project page), for people;
# and every file of download/ for the next release's check.
mapfile -t all_versions < <(cd "$public.new/download" && printf '%s\n' */ | tr -d / | sort -V -r)
{
    printf '<!DOCTYPE html>\n<html lang="de">\n<meta charset="utf-8">\n'
    printf '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
    printf '<title>Rechner: alle Versionen</title>\n<h1>Rechner: alle Versionen</h1>\n'
    printf '<p>Die Debian-Pakete jeder Version kommen mit apt: <code>apt install rechner=VERSION</code>.</p>\n'
    for each in "${all_versions[@]}"; do
        printf '<h2>%s</h2>\n<ul>\n' "$each"
        files=("$public.new/download/$each"/*)
        # (This version's signature, which sign.sh adds.)
        [[ $each != "$version" ]] || files+=(SHA256SUMS.asc)
        if [[ -f $public.new/download/$each/$distrusted_name ]]; then
            printf '<p><strong>Ohne die Versionen davor veröffentlicht:</strong> %s</p>\n' \
                "$(sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' "$public.new/download/$each/$distrusted_name")"
        fi
        for file in "${files[@]}"; do
            printf '<li><a href="%s/%s">%s</a></li>\n' "$each" "${file##*/}" "${file##*/}"
        done
        printf '</ul>\n'
    done
} >"$public.new/download/index.html"
# What sign.sh checks before it signs: every file, and those to sign.
mkdir "$public.new/.unsigned"
(cd "$public.new" && find . -path ./.unsigned -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum) \
    >"$public.new/.unsigned/SHA256SUMS"
printf '%s\n' apt/dists/stable/Release "download/$version/SHA256SUMS" >"$public.new/.unsigned/sign"
chmod -R u+rwX,go=rX "$public.new"
rm -rf "$public"
mv "$public.new" "$public"

echo "build/public/, to publish at $public_url once sign.sh has signed it:"
(cd "$public" && find . -path ./apt/dists -prune -o -type f -printf '%10s  %P\n' | sort -k 2)
echo "apt/dists: $(find "$public/apt/dists" -type f | wc -l) files ($(find "$public/apt/dists" -path '*/by-hash/*' -type f | wc -l) under by-hash)"
echo "$(du -sb "$public" | cut -f1) bytes in $(find "$public" -type f | wc -l) files; versions: ${all_versions[*]}; keys: ${keys[*]}"
if ((would_refuse)); then
    echo "a tag $rehearse made now would be refused: the $would_refuse reasons above"
fi
