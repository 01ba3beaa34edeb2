#!/bin/bash
# Checks that releases follow one another as users meet them: three
# releases in a row, each made by make.sh on top of the one before it,
# served over HTTP on 127.0.0.1 at the first one's address, the second
# signed by the first release's key and a new one, the third by the new
# key alone. Nothing is installed on this machine.
#
#   first      the release tree given (build/public, made by make.sh with
#              RECHNER_SIGNING_KEY for http://127.0.0.1:PORT/PATH/)
#   second     made in a clone of this commit whose debian/changelog and
#              NEWS.md give the next version, from the first release's
#              packages repacked with that version (the source package is
#              made anew), on top of the first, fetched from the server
#   third      the same once more, on top of the second, new key only
#
#   refused    make.sh on top of a previous tree with one byte of a
#              download changed, or signed by another key: it fails, and
#              the tree it would replace stays as it was
#   apt        in throwaway Debian 12 and 13 systems set up from the first
#              release as the README says (the keyring package fetched
#              with its checksum, installed, then apt install rechner):
#              apt upgrade takes the second (keyring: both keys) and the
#              third (keyring: the new key only) with nobody touching the
#              sources; a switch seen through a stale cache succeeds both
#              ways (the third's InRelease with the second's index files at
#              their plain paths, the second's InRelease with the third's
#              tree); apt install rechner=FIRST goes back
#   piuparts   the keyring package: install, upgrade from the second
#              release's, purge
#   downloads  each version's files from the third tree, checked with that
#              version's SHA256SUMS and its signature
#
# usage: check_series.sh [PUBLIC-FOLDER]   (build/public)
# Needs what check.sh needs, RECHNER_SIGNING_KEY and GNUPGHOME as for
# make.sh, and make.sh's tools (debhelper, apt-utils).
# (dpkg-query's formats, ${Version}, are not the shell's.)
# shellcheck disable=SC2016
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

if [[ ${1-} == --in-system ]]; then
    # In a throwaway system: mmdebstrap's customize hook. Runs as its root,
    # in the user namespace.
    system=$2
    inside() { chroot "$system" env -u TMPDIR LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
    echo "--- Debian $(cat "$system/etc/debian_version"), apt $(inside dpkg-query -W -f='${Version}' apt)"
    read -r first second third <<<"$CHECK_VERSIONS"
    version_of() { inside dpkg-query -W -f='${Version}' "$1"; }
    update() { inside apt-get -q -o APT::Get::List-Cleanup=false update --error-on=any >"$system/tmp/update" 2>&1 ||
        { cat "$system/tmp/update"; fail "apt-get update --error-on=any, serving $1"; }; }
    keys_are() {  # tree: the installed keyring is that release's
        cmp -s "$system/usr/share/keyrings/rechner-archive-keyring.gpg" "$CHECK_TREES/$1/apt/rechner-archive-keyring.gpg" ||
            fail "the installed keyring is not the $1 release's"
    }
    serve first
    inside apt-get -q update --error-on=any >/dev/null
    inside apt-get -q install -y wget >/dev/null
    # As the README says.
    inside sh -c "cd /tmp && wget -q ${CHECK_URL}apt/rechner-archive-keyring.deb ${CHECK_URL}apt/rechner-archive-keyring.deb.sha256 &&
        sha256sum -c rechner-archive-keyring.deb.sha256 && apt-get -q install -y ./rechner-archive-keyring.deb" >/dev/null
    update first
    inside apt-get -q install -y rechner >/dev/null
    [[ $(version_of rechner) == "$first" ]] || fail "installed rechner $(version_of rechner), not $first"
    sources=$(md5sum "$system/etc/apt/sources.list.d/rechner.sources")
    echo "set up from the first release: rechner and rechner-archive-keyring $first"

    # The second release's InRelease, from a stale cache, while the third's
    # tree is served: its index files are still there, under by-hash.
    serve second-release-third-tree
    update second-release-third-tree
    offered=$(inside apt-cache madison rechner | awk '/127\.0\.0\.1/ { print $3 }' | sort -V | tr '\n' ' ')
    [[ $offered == "$first $second " ]] ||
        fail "a stale cache: the second's InRelease offers $offered: $(cat "$system/tmp/update"; inside apt-cache policy rechner)"
    inside apt-get -q upgrade -y >/dev/null
    [[ $(version_of rechner) == "$second" && $(version_of rechner-archive-keyring) == "$second" ]] ||
        fail "apt-get upgrade left rechner $(version_of rechner), keyring $(version_of rechner-archive-keyring)"
    keys_are second
    echo "the second's InRelease over the third's tree: apt-get update passes, offers $offered;" \
        "apt-get upgrade takes $second, the keyring with both keys"

    # The third release's InRelease, signed by the new key alone, while a
    # cache still serves the second's index files at their plain paths.
    serve third-with-second-indexes
    update third-with-second-indexes
    inside apt-get -q upgrade -y >/dev/null
    [[ $(version_of rechner) == "$third" ]] || fail "a stale cache: apt-get upgrade left rechner $(version_of rechner), not $third"
    keys_are third
    echo "the third's InRelease with the second's index files: apt-get update passes," \
        "apt-get upgrade takes $third, the keyring with the new key only"

    serve third
    update third
    inside apt-get -q upgrade -y >/dev/null
    [[ $(version_of rechner) == "$third" ]] || fail "apt-get upgrade left rechner $(version_of rechner), not $third"
    offered=$(inside apt-cache madison rechner | awk '/127\.0\.0\.1/ { print $3 }' | sort -V | tr '\n' ' ')
    [[ $offered == "$first $second $third " ]] || fail "the repository offers $offered"
    inside apt-get -q install -y --allow-downgrades "rechner=$first" >/dev/null
    [[ $(version_of rechner) == "$first" ]] || fail "apt-get install rechner=$first left $(version_of rechner)"
    echo "the third release offers $offered; apt-get install rechner=$first goes back"
    [[ $(md5sum "$system/etc/apt/sources.list.d/rechner.sources") == "$sources" ]] ||
        fail "rechner.sources changed"
    leftovers=$(find "$system/etc/apt" -name '*.dpkg-*' -o -name '*.ucf-*')
    [[ -z $leftovers ]] || fail "the keyring package left: $leftovers"
    echo "rechner.sources as the first release installed it; no key touched by hand"
    exit 0
fi

usage="usage: packaging/release/check_series.sh [PUBLIC-FOLDER]
  Makes a second and a third release on top of the release tree
  (build/public), the third with a new key, serves them on 127.0.0.1 and
  checks them as users meet them: apt in throwaway Debian 12 and 13
  systems, a stale cache, piuparts on the keyring package, every version's
  downloads. Needs root, RECHNER_SIGNING_KEY and GNUPGHOME (the first
  release's key)."
case ${1-} in
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
esac
(($# <= 1)) || { echo "$usage" >&2; exit 2; }
public=$(cd "${1:-$root/build/public}" && pwd) || fail "no release tree: make it with packaging/release/make.sh"
[[ $(id -u) == 0 ]] || fail "check_series.sh runs piuparts, which needs root"
read -r -a first_keys <<<"${RECHNER_SIGNING_KEY:-}"
((${#first_keys[@]} == 1)) || fail "set RECHNER_SIGNING_KEY to the first release's one key (in GNUPGHOME)"
address_of_tree "$public"

work=$root/build/release-series
[[ ! -e $work ]] || remove_folder "$work"
trees=$work/trees
mkdir -p "$trees"
export CHECK_TREES=$trees
# (apt's signed-by, piuparts and mmdebstrap take no white space in a path.)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rechner-series.XXXXXX")
[[ $scratch != *[[:space:]]* ]] || fail "the check needs a folder without white space in its path: set TMPDIR to one"
chmod 755 "$scratch"
export GNUPGHOME_FIRST=$GNUPGHOME
export GNUPGHOME=$scratch/gnupg
cleanup() {
    gpgconf --homedir "$scratch/gnupg" --kill gpg-agent 2>/dev/null || true
    gpgconf --homedir "$scratch/other" --kill gpg-agent 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export TMPDIR=$scratch/tmp
mkdir -p "$TMPDIR"

# The keys: the first release's, and a new one beside it.
mkdir -m 700 "$GNUPGHOME" "$scratch/other"
gpg --homedir "$GNUPGHOME_FIRST" --batch --quiet --export-secret-keys "${first_keys[0]}" | gpg --batch --quiet --import 2>/dev/null
new_key_fingerprint() {  # home name
    gpg --homedir "$1" --batch --quiet --passphrase '' --quick-gen-key "$2" ed25519 sign 1d 2>/dev/null
    gpg --homedir "$1" --batch --with-colons --list-secret-keys "$2" | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -n 1
}
old_key=${first_keys[0]}
new_key=$(new_key_fingerprint "$GNUPGHOME" 'Rechner, neuer Schlüssel <neu@rechner.invalid>')
new_key_fingerprint "$scratch/other" 'Jemand anderes <jemand@rechner.invalid>' >/dev/null
echo "the first release's key $old_key, the new key $new_key"

deb_of() { find "$1/apt/pool" -name "rechner_$2_$3.deb"; }
first=$(dpkg-deb -f "$(find "$public/apt/pool" -name "rechner_*_$(dpkg --print-architecture).deb" | sort -V | tail -n 1)" Version)
next_version() { awk -F. -v OFS=. '{ $NF = $NF + 1; print }' <<<"$1"; }
second=$(next_version "$first")
third=$(next_version "$second")
export CHECK_VERSIONS="$first $second $third"
cp -a "$public" "$trees/first"

# The server, at the address of the trees; it ends when this script does.
names=(first second third second-tampered second-other-key third-with-second-indexes second-release-third-tree)
served=()
for name in "${names[@]}"; do
    served+=("$name=$trees/$name")
done
start_server "${served[@]}"
trap 'kill "$server_pid" 2>/dev/null || true; cleanup' EXIT

# shellcheck source-path=SCRIPTDIR source=../../cmake/architectures.sh
source "$root/cmake/architectures.sh"
# A clone of this commit at VERSION, holding the first release's packages
# repacked as VERSION, made from its commit.
clone=$work/clone
git clone -q --no-hardlinks "$root" "$clone"
git -C "$clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
release_as() {  # version
    local version=$1 commit name deb unpacked
    (
        cd "$clone"
        sed -i "0,/^## /s//## $version ($(date -u +%F))\n\nA release of the check of releases.\n\n## /" NEWS.md
        {
            echo "rechner ($version) unstable; urgency=medium"
            echo
            echo "  * A release of the check of releases."
            echo
            echo " -- Rechner-Entwickler <maintainers@users.noreply.c-seed-ff673a0d.example>  $(date -u -R)"
            echo
            cat debian/changelog
        } >debian/changelog.new
        mv debian/changelog.new debian/changelog
        git -c user.name=check -c user.email=check@rechner.invalid commit -q -a -m "$version"
    )
    commit=$(git -C "$clone" rev-parse HEAD)
    rm -rf "$clone/build"
    mkdir -p "$clone/build/apt/packages" "$clone/build/windows" "$clone/build/wasm"
    stamp() { echo "$commit" >"$1.commit"; }
    for preset in "${architectures[@]}"; do
        name=linux-${architecture[$preset/tarball]}.tar.gz
        mkdir -p "$clone/build/$preset"
        cp "$public/download/$first/rechner-$first-$name" "$clone/build/$preset/rechner-$version-$name"
        stamp "$clone/build/$preset/rechner-$version-$name"
        deb=$clone/build/apt/packages/rechner_${version}_${architecture[$preset/debian]}.deb
        unpacked=$scratch/repack
        rm -rf "$unpacked"
        dpkg-deb -R "$(deb_of "$public" "$first" "${architecture[$preset/debian]}")" "$unpacked"
        sed -i "s/^Version: .*/Version: $version/" "$unpacked/DEBIAN/control"
        dpkg-deb --root-owner-group -Zxz -b "$unpacked" "$deb" >/dev/null
        stamp "$deb"
        # Its .buildinfo, naming it.
        sed -e "s/$first/$version/g" -e '/^ [0-9a-f]* [0-9]* rechner_.*\.deb$/d' \
            "$public/apt/pool/main/r/rechner/rechner_${first}_${architecture[$preset/debian]}.buildinfo" |
            sed "/^Checksums-Sha256:$/a \\ $(sha256sum "$deb" | cut -d' ' -f1) $(stat -c %s "$deb") $(basename "$deb")" \
                >"${deb%.deb}.buildinfo"
    done
    for name in win64.zip win64.msi; do
        cp "$public/download/$first/rechner-$first-$name" "$clone/build/windows/rechner-$version-$name"
        stamp "$clone/build/windows/rechner-$version-$name"
    done
    cp "$public/download/$first/rechner-$first-web.zip" "$clone/build/wasm/rechner-$version-web.zip"
    stamp "$clone/build/wasm/rechner-$version-web.zip"
    cp -a "$root/build/wasm/site" "$clone/build/wasm/site"
    "$root/packaging/apt/source_package.sh" "$clone" "$clone/build/apt/packages" >/dev/null
    stamp "$clone/build/apt/packages/rechner_$version.dsc"
    stamp "$clone/build/apt/packages/rechner_$version.tar.xz"
}
make_release() {  # signing-keys previous-tree...: make.sh in the clone
    RECHNER_SIGNING_KEY=$1 RECHNER_PUBLIC_URL=$CHECK_URL bash "$clone/packaging/release/make.sh" --previous "$CHECK_URL"
}

started=$SECONDS
echo "=== the second release, $second: on top of the first, signed by both keys"
release_as "$second"
serve first
make_release "$old_key $new_key" >"$work/make-second.log" 2>&1 || { cat "$work/make-second.log"; fail "make.sh, the second release"; }
tail -n 1 "$work/make-second.log"
cp -a "$clone/build/public" "$trees/second"

echo "=== the third release, $third: on top of the second, signed by the new key alone"
release_as "$third"
# Refused: the previous tree with a byte changed, or signed by another key.
cp -a "$trees/second" "$trees/second-tampered"
tampered=$(find "$trees/second-tampered/download/$first" -name '*.tar.gz' | head -n 1)
printf 'X' | dd of="$tampered" bs=1 seek=100 conv=notrunc status=none
cp -a "$trees/second" "$trees/second-other-key"
for signed in download/SHA256SUMS apt/dists/stable/Release; do
    gpg --homedir "$scratch/other" --batch --yes --quiet --armor --detach-sign \
        -o "$trees/second-other-key/$signed.$([[ $signed == *SHA256SUMS ]] && echo asc || echo gpg)" "$trees/second-other-key/$signed"
done
gpg --homedir "$scratch/other" --batch --yes --quiet --clearsign \
    -o "$trees/second-other-key/apt/dists/stable/InRelease" "$trees/second-other-key/apt/dists/stable/Release"
# (What build/public holds then, which a refused release must leave.)
cp -a "$trees/second" "$clone/build/public"
before=$(cd "$clone/build/public" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
for case in second-tampered second-other-key; do
    serve "$case"
    if make_release "$new_key" >"$work/make-$case.log" 2>&1; then
        fail "$case: make.sh took it"
    fi
    echo "refused, $case: $(grep '^release: ' "$work/make-$case.log" | cut -c 1-200)"
    [[ $(cd "$clone/build/public" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum) == "$before" ]] ||
        fail "$case: make.sh changed build/public, though it refused"
done
serve second
make_release "$new_key" >"$work/make-third.log" 2>&1 || { cat "$work/make-third.log"; fail "make.sh, the third release"; }
tail -n 1 "$work/make-third.log"
cp -a "$clone/build/public" "$trees/third"
echo "the third release's tree:"
(cd "$trees/third" && find apt download -path apt/dists -prune -o -type f -print | sort | sed 's/^/  /')
# A switch seen through a stale cache, both ways.
cp -a "$trees/third" "$trees/third-with-second-indexes"
(cd "$trees/second/apt/dists/stable" && find main -path '*/by-hash' -prune -o -type f -print0) |
    while IFS= read -r -d '' index; do
        cp "$trees/second/apt/dists/stable/$index" "$trees/third-with-second-indexes/apt/dists/stable/$index"
    done
cp -a "$trees/third" "$trees/second-release-third-tree"
cp "$trees/second/apt/dists/stable/"{InRelease,Release,Release.gpg} "$trees/second-release-third-tree/apt/dists/stable/"
chmod -R a+rX "$trees"
timed "three releases in a row, two refused" "$started"

for release in bookworm trixie; do
    started=$SECONDS
    echo "=== apt: a throwaway Debian system ($release), set up from the first release"
    in_throwaway_system "$release" "$here/check_series.sh" || fail "apt on Debian $release"
    timed "apt on Debian $release: three releases, a stale cache, a key change" "$started"
done

started=$SECONDS
echo "=== piuparts: the keyring package, install, upgrade from $second, purge"
serve second
# (The second release as an extra source under another spelling of this
# machine's address, 127.1: the package's own entry names 127.0.0.1 with
# its own keyring, and apt refuses one source with two keyrings.)
piuparts_upgrade "$(dpkg --print-architecture)" "$trees/third/apt/pool/main/r/rechner/rechner-archive-keyring_${third}_all.deb" \
    "${CHECK_URL/127.0.0.1/127.1}apt/" "$trees/second/apt/rechner-archive-keyring.gpg" "$work/piuparts-keyring.log"
timed "piuparts: the keyring package" "$started"

started=$SECONDS
echo "=== every version's downloads, from the third tree, checked with their own SHA256SUMS"
serve third
user_gnupg=$scratch/user
mkdir -m 700 "$user_gnupg"
fetch() { /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "${CHECK_URL}$1" "$2" >/dev/null || fail "could not fetch $1"; }
declare -A version_of_tree=([first]=$first [second]=$second [third]=$third)
for tree in first second third; do
    version=${version_of_tree[$tree]}
    folder=$work/downloaded-$version
    mkdir -p "$folder"
    fetch "download/$version/SHA256SUMS" "$folder/SHA256SUMS"
    fetch "download/$version/SHA256SUMS.asc" "$folder/SHA256SUMS.asc"
    while read -r _ name; do
        case $name in
            *.deb | *.buildinfo) fetch "apt/pool/main/r/rechner/$name" "$folder/$name" ;;
            *) fetch "download/$version/$name" "$folder/$name" ;;
        esac
    done <"$folder/SHA256SUMS"
    # With the keyring of that release, as its users had it.
    output=$(cd "$folder" && GNUPGHOME=$user_gnupg gpg --batch --no-default-keyring \
        --keyring "$trees/$tree/apt/rechner-archive-keyring.gpg" --verify SHA256SUMS.asc SHA256SUMS 2>&1) || true
    if ! grep -q 'Good signature' <<<"$output" || grep -q 'BAD signature' <<<"$output"; then
        fail "$version: SHA256SUMS.asc: $output"
    fi
    (cd "$folder" && sha256sum --quiet --strict -c SHA256SUMS) || fail "$version: sha256sum -c SHA256SUMS"
    echo "$version: $(wc -l <"$folder/SHA256SUMS") files, each as its SHA256SUMS says, signed by $(grep -c 'Good signature' <<<"$output") key(s) of its keyring"
done
gpgconf --homedir "$user_gnupg" --kill gpg-agent 2>/dev/null || true
timed "every version's downloads" "$started"

echo "=== times"
printf '%s\n' "${timings[@]}"
echo "three releases in a row at $CHECK_URL: every check passed"
