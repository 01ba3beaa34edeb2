#!/bin/bash
# Checks that releases follow one another as users meet them, on the good
# days and the bad ones: five releases in a row, each made by make.sh and
# signed by sign.sh on top of the one before it, served over HTTP on
# 127.0.0.1 at the first one's address. Nothing is installed on this
# machine.
#
#   first      the release tree given (build/public, made by make.sh and
#              signed by sign.sh with RECHNER_SIGNING_KEY, one key or
#              several, for http://127.0.0.1:PORT/PATH/)
#   second     made in a clone of this commit whose debian/changelog and
#              NEWS.md give the next version, from the first release's
#              packages repacked with that version (the source package is
#              made anew), on top of the first, fetched from the server;
#              signed by the first release's keys and a new project key
#              (a certifying primary with two signing subkeys, the one CI
#              holds and the spare), its keyring holding besides a standby
#              key, independent of the project key, for a leak of its
#              primary
#   third      the same once more, on top of the second, signed by the
#              project key's first subkey alone
#   fourth     the first subkey leaked: revoked, the keyring carrying the
#              revocation, signed by the spare subkey, on top of the third
#              (whose signatures are now by a revoked key) as its
#              download/SHA256SUMS was vouched for (--previous-sums)
#   fifth      the project key's primary leaked: signed by the standby key
#              alone, its keyring the standby key and a new one, made
#              without anything of the trees before it (--distrust-previous)
#
#   refused    make.sh on top of a previous tree with one byte of a
#              download changed, signed by another key, or with an
#              unsigned SHA256 entry after its InRelease's signature (and
#              the by-hash file that it names); on top of a tree whose
#              signer the keyring revokes, without --previous-sums or with
#              a vouched list that is not the tree's: each fails, and the
#              tree it would replace stays as it was; an older version
#              rehearsed as a tag on top of a newer tree says that the tag
#              would be refused; sign.sh refuses a tree that make.sh did
#              not leave so (a file changed, a file more, signed already)
#              and a key that the tree's keyring lacks
#   apt        in throwaway Debian 12 and 13 systems set up from the first
#              release as the README says (the keyring package fetched
#              with its checksum, installed, then apt install rechner):
#              apt upgrade takes each release after it with nobody
#              touching the sources or the keys; a switch seen through a
#              stale cache succeeds both ways (the third's InRelease with
#              the second's index files at their plain paths, the second's
#              InRelease with the third's tree); apt install rechner=FIRST
#              goes back; once the fourth's keyring is installed, a tree
#              signed by the revoked subkey is refused, and once the
#              fifth's, a tree signed by the leaked project key
#   piuparts   the keyring package: install, upgrade from the second
#              release's, purge
#   downloads  each version's files, checked with that version's
#              SHA256SUMS and its signature
#   check.sh   the release check on the second tree, a release made on
#              top of the published one (two versions, signed by several
#              keys), as a rehearsal before a tag makes it
#
# usage: check_series.sh [PUBLIC-FOLDER]   (build/public)
# Needs what check.sh needs, RECHNER_SIGNING_KEY and GNUPGHOME as for
# sign.sh, and make.sh's tools (debhelper, apt-utils).
# (dpkg-query's formats, ${Version}, are not the shell's.)
# shellcheck disable=SC2016
set -Eeuo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

if [[ ${1-} == --in-system ]]; then
    # In a throwaway system: mmdebstrap's customize hook. Runs as its root,
    # in the user namespace.
    system=$2
    use_lane "$system"
    inside() { chroot "$system" env -u TMPDIR LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
    echo "--- Debian $(cat "$system/etc/debian_version"), apt $(inside dpkg-query -W -f='${Version}' apt)"
    read -r first second third fourth fifth <<<"$CHECK_VERSIONS"
    version_of() { inside dpkg-query -W -f='${Version}' "$1"; }
    # (The first tree may hold earlier versions: a rehearsal on top of the
    # published release.)
    versions_in() {  # tree: every version of its pool, in order
        local deb
        for deb in "$CHECK_TREES/$1/apt/pool/main/r/rechner/rechner_"*"_$(dpkg --print-architecture).deb"; do
            dpkg-deb -f "$deb" Version
        done | sort -V | tr '\n' ' ' | sed 's/ $//'
    }
    update() { inside apt-get -q -o APT::Get::List-Cleanup=false update --error-on=any >"$system/tmp/update" 2>&1 ||
        { cat "$system/tmp/update"; fail "apt-get update --error-on=any, serving $1"; }; }
    keys_are() {  # tree: the installed keyring is that release's
        cmp -s "$system/usr/share/keyrings/rechner-archive-keyring.gpg" "$CHECK_TREES/$1/apt/rechner-archive-keyring.gpg" ||
            fail "the installed keyring is not the $1 release's"
    }
    refused() {  # tree: apt-get update fails on it, on the release's source, and nothing new is offered
        local output before
        before=$(inside apt-cache policy rechner | sed -n 's/^ *Candidate: //p')
        serve "$1"
        if output=$(inside apt-get -q -o APT::Get::List-Cleanup=false update --error-on=any 2>&1); then
            fail "$1: apt-get update --error-on=any took it"
        fi
        grep -q "127.0.0.1" <<<"$output" || fail "$1: apt-get update failed, but not on the release: $output"
        [[ $(inside apt-cache policy rechner | sed -n 's/^ *Candidate: //p') == "$before" ]] ||
            fail "$1: apt offers another rechner than $before"
        echo "refused, $1: $(grep -m 1 -E '^(E|W): ' <<<"$output" | sed 's/.*InRelease: //' | cut -c 1-200)"
    }
    upgraded_to() {  # tree version: apt-get upgrade, the tree served, takes rechner and its keyring at the version
        serve "$1"
        update "$1"
        inside apt-get -q upgrade -y >/dev/null
        [[ $(version_of rechner) == "$2" && $(version_of rechner-archive-keyring) == "$2" ]] ||
            fail "apt-get upgrade left rechner $(version_of rechner), keyring $(version_of rechner-archive-keyring), not $2"
        keys_are "$1"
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
    [[ $offered == "$(versions_in second) " ]] ||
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
    [[ $offered == "$(versions_in third) " ]] || fail "the repository offers $offered, not $(versions_in third)"
    inside apt-get -q install -y --allow-downgrades "rechner=$first" >/dev/null
    [[ $(version_of rechner) == "$first" ]] || fail "apt-get install rechner=$first left $(version_of rechner)"
    echo "the third release offers $offered; apt-get install rechner=$first goes back"

    # The project key's first subkey leaked: the fourth release, signed by
    # the spare, revokes it, and then a tree that it signs is refused.
    upgraded_to fourth "$fourth"
    echo "the fourth, signed by the spare subkey: apt-get upgrade takes $fourth, the keyring that revokes the leaked subkey"
    refused fifth-signed-by-revoked-subkey
    # The project key's primary leaked: the fifth release, signed by the
    # standby key alone, drops it, and then a tree that it signs is refused.
    upgraded_to fifth "$fifth"
    echo "the fifth, signed by the standby key: apt-get upgrade takes $fifth, the keyring without the leaked key"
    refused fifth-signed-by-leaked-key
    [[ $(md5sum "$system/etc/apt/sources.list.d/rechner.sources") == "$sources" ]] ||
        fail "rechner.sources changed"
    leftovers=$(find "$system/etc/apt" -name '*.dpkg-*' -o -name '*.ucf-*')
    [[ -z $leftovers ]] || fail "the keyring package left: $leftovers"
    echo "rechner.sources as the first release installed it; no key touched by hand"
    exit 0
fi

usage="usage: packaging/release/check_series.sh [PUBLIC-FOLDER]
  Makes four more releases on top of the release tree (build/public): a
  key change, a leaked signing subkey, a leaked primary key; serves them
  on 127.0.0.1 and checks them as users meet them: apt in throwaway Debian
  12 and 13 systems, a stale cache, piuparts on the keyring package, every
  version's downloads, trees that make.sh and apt refuse, and check.sh on
  the second tree. Needs root, RECHNER_SIGNING_KEY and GNUPGHOME (the
  first release's keys)."
case ${1-} in
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
esac
(($# <= 1)) || { echo "$usage" >&2; exit 2; }
public=$(cd "${1:-$root/build/public}" && pwd) || fail "no release tree: make it with packaging/release/make.sh"
[[ $(id -u) == 0 ]] || fail "check_series.sh runs piuparts, which needs root"
read -r -a first_keys <<<"${RECHNER_SIGNING_KEY:-}"
((${#first_keys[@]})) || fail "set RECHNER_SIGNING_KEY to the first release's keys (in GNUPGHOME)"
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
# The GnuPG homes: CI's (the first release's keys and the project key's
# first subkey), the maintainer's offline one (the project key's primary),
# the spare subkey's, the standby key's, and someone else's.
homes=("$GNUPGHOME" "$scratch/offline" "$scratch/spare" "$scratch/standby" "$scratch/other")
cleanup() {
    local home
    for home in "${homes[@]}"; do
        gpgconf --homedir "$home" --kill all 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
export TMPDIR=$scratch/tmp
mkdir -p "$TMPDIR" "$scratch/keys"
mkdir -m 700 "${homes[@]}"
gpg --homedir "$GNUPGHOME_FIRST" --batch --quiet --export-secret-keys "${first_keys[@]}" | gpg --batch --quiet --import 2>/dev/null
key_of() {  # home key: the key's primary fingerprint
    gpg --homedir "$1" --batch --with-colons --list-keys "$2" 2>/dev/null | fingerprints
}
new_key() {  # home name usage: a new key of a day, its primary fingerprint
    gpg --homedir "$1" --batch --quiet --passphrase '' --quick-gen-key "$2" ed25519 "$3" 1d 2>/dev/null
    key_of "$1" "$2"
}
key_file() {  # home fingerprint: its public key, as debian/keys/ holds it
    gpg --homedir "$1" --batch --armor --export --export-options export-minimal "$2" >"$scratch/keys/$2.asc"
    echo "$scratch/keys/$2.asc"
}
# The project key, made as doc/release.md says: a primary that only certifies,
# a signing subkey for CI and a spare, each secret in a home of its own.
project_key=$(new_key "$scratch/offline" 'Rechner Release <release@rechner.invalid>' cert)
gpg --homedir "$scratch/offline" --batch --quiet --passphrase '' --quick-add-key "$project_key" ed25519 sign 1d
gpg --homedir "$scratch/offline" --batch --quiet --passphrase '' --quick-add-key "$project_key" ed25519 sign 1d
mapfile -t subkeys < <(gpg --homedir "$scratch/offline" --batch --with-colons --list-keys "$project_key" | subkey_fingerprints)
ci_subkey=${subkeys[0]}
spare_subkey=${subkeys[1]}
gpg --homedir "$scratch/offline" --batch --export-secret-subkeys "$ci_subkey!" | gpg --batch --quiet --import 2>/dev/null
gpg --homedir "$scratch/offline" --batch --export-secret-subkeys "$spare_subkey!" |
    gpg --homedir "$scratch/spare" --batch --quiet --import 2>/dev/null
project_file=$(key_file "$scratch/offline" "$project_key")
standby_key=$(new_key "$scratch/standby" 'Rechner Standby <standby@rechner.invalid>' sign)
standby_file=$(key_file "$scratch/standby" "$standby_key")
next_standby_key=$(new_key "$scratch/standby" 'Rechner Standby 2 <standby2@rechner.invalid>' sign)
next_standby_file=$(key_file "$scratch/standby" "$next_standby_key")
new_key "$scratch/other" 'Jemand anderes <jemand@rechner.invalid>' sign >/dev/null
echo "the first release's keys ${first_keys[*]}; the project key $project_key (CI's subkey $ci_subkey," \
    "the spare $spare_subkey); the standby key $standby_key"

first=$(newest_in "$public")
[[ -n $first ]] || fail "the pool of $public holds no rechner for $(dpkg --print-architecture)"
deb_of() { echo "$1/apt/pool/main/r/rechner/rechner_$2_$3.deb"; }
versions_of_tree() {  # name: the versions of a tree's downloads
    (cd "$trees/$1/download" && printf '%s\n' */ | tr -d / | sort -V | tr '\n' ' ')
}
next_version() { awk -F. -v OFS=. '{ $NF = $NF + 1; print }' <<<"$1"; }
second=$(next_version "$first")
third=$(next_version "$second")
fourth=$(next_version "$third")
fifth=$(next_version "$fourth")
export CHECK_VERSIONS="$first $second $third $fourth $fifth"
cp -a "$public" "$trees/first"

# The server, at the address of the trees; it ends when this script does.
names=(first second third fourth fifth second-tampered second-other-key second-InRelease-extended third-vouched-otherwise
    third-with-second-indexes second-release-third-tree fifth-signed-by-revoked-subkey fifth-signed-by-leaked-key)
served=()
for name in "${names[@]}"; do
    served+=("$name=$trees/$name")
done
start_server "${served[@]}"
trap 'kill "$server_pid" 2>/dev/null || true; cleanup' EXIT
# piuparts' systems (the keyring package's and check.sh's), made while the
# releases are.
start piuparts-systems "$work/piuparts-systems.out" piuparts_systems

# shellcheck source-path=SCRIPTDIR source=../../cmake/architectures.sh
source "$root/cmake/architectures.sh"
# A clone of this commit, whose commits give the versions after it.
clone=$work/clone
git clone -q --no-hardlinks "$root" "$clone"
git -C "$clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
declare -A commit_of=()
commit_as() {  # version key-file...: a commit of the clone at the version, debian/keys/ holding those keys
    local version=$1
    shift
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
        git rm -q --ignore-unmatch 'debian/keys/*.asc'
        cp "$@" debian/keys/
        git add debian/keys
        git -c user.name=check -c user.email=check@rechner.invalid commit -q -a -m "$version"
    )
    commit_of[$version]=$(git -C "$clone" rev-parse HEAD)
}
# The clone's build/: the first release's packages repacked as the version
# that the clone has out, made from its commit.
packages_as() {  # version
    local version=$1 commit name deb unpacked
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
        dpkg-deb --root-owner-group -Zxz -z1 -b "$unpacked" "$deb" >/dev/null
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
release_as() {  # version key-file...
    commit_as "$@"
    packages_as "$1"
}
# make.sh and then sign.sh in the clone, into the clone's build/public (on
# top of the tree served, with --previous "$CHECK_URL"); sign.sh compares
# the products with the clone's, listed as the rebuild lists them
# (rebuild.sh --list: the packages repacked are the products here, and the
# keyring package built once more); the log in $work/make-NAME.log.
make_release() {  # name signing-keys gnupg-home make.sh-option...
    local name=$1 keys=$2 home=$3 status=0
    shift 3
    # (The list beside make.sh.)
    start "list-$name" "$work/list-$name.log" rebuilt_list "$work/rebuilt-$name" "$keys" "$home"
    GNUPGHOME=$home RECHNER_SIGNING_KEY=$keys RECHNER_PUBLIC_URL=$CHECK_URL \
        bash "$clone/packaging/release/make.sh" "$@" >"$work/make-$name.log" 2>&1 || status=$?
    finish "list-$name" || { cat "$work/list-$name.log"; fail "rebuild.sh --list, the $name release"; }
    ((status == 0)) || return "$status"
    GNUPGHOME=$home RECHNER_SIGNING_KEY=$keys bash "$clone/packaging/release/sign.sh" \
        --rebuilt "$work/rebuilt-$name/SHA256SUMS" >>"$work/make-$name.log" 2>&1
}
rebuilt_list() {  # folder signing-keys gnupg-home
    GNUPGHOME=$3 RECHNER_SIGNING_KEY=$2 RECHNER_PUBLIC_URL=$CHECK_URL \
        bash "$clone/packaging/rebuild.sh" --list "$clone" "$1"
}
made() {  # name signing-keys gnupg-home make.sh-option...: the release, as trees/NAME
    make_release "$@" || { cat "$work/make-$1.log"; fail "make.sh or sign.sh, the $1 release"; }
    grep -E '^(taken|nothing|the previous|its indexes|signed by)' "$work/make-$1.log" | sed 's/^/  /'
    cp -a "$clone/build/public" "$trees/$1"
}
tree_sums() {  # folder: one checksum of every file in it
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
}
refused_by_make() {  # case signing-keys gnupg-home make.sh-option...: make.sh refuses the tree served as case
    local case=$1 before
    before=$(tree_sums "$clone/build/public")
    serve "$case"
    if make_release "$@"; then
        fail "$case: make.sh took it"
    fi
    echo "refused, $case: $(grep '^release: ' "$work/make-$case.log" | cut -c 1-200)"
    [[ $(tree_sums "$clone/build/public") == "$before" ]] ||
        fail "$case: make.sh changed build/public, though it refused"
}
resign() {  # tree home key: its InRelease and Release.gpg signed by the key alone
    local dists=$1/apt/dists/stable
    gpg --homedir "$2" --batch --yes --quiet --local-user "$3" --clearsign -o "$dists/InRelease" "$dists/Release"
    gpg --homedir "$2" --batch --yes --quiet --local-user "$3" --armor --detach-sign -o "$dists/Release.gpg" "$dists/Release"
}

started=$SECONDS
echo "=== the second release, $second: on top of the first, signed by its keys and the project key"
release_as "$second" "$project_file" "$standby_file"
serve first
made second "${first_keys[*]} $project_key" "$GNUPGHOME" --previous "$CHECK_URL"

echo "=== the third release, $third: on top of the second, signed by the project key alone"
release_as "$third" "$project_file" "$standby_file"
# Refused: the previous tree with a byte of a download changed, signed by
# another key, or with an InRelease that names more than it signs.
cp -a "$trees/second" "$trees/second-tampered"
tampered=$(find "$trees/second-tampered/download/$first" -name '*.tar.gz' | head -n 1)
change_one_byte_at "$tampered" 100
cp -a "$trees/second" "$trees/second-other-key"
for signed in download/SHA256SUMS apt/dists/stable/Release; do
    gpg --homedir "$scratch/other" --batch --yes --quiet --armor --detach-sign \
        -o "$trees/second-other-key/$signed.$([[ $signed == *SHA256SUMS ]] && echo asc || echo gpg)" "$trees/second-other-key/$signed"
done
gpg --homedir "$scratch/other" --batch --yes --quiet --clearsign \
    -o "$trees/second-other-key/apt/dists/stable/InRelease" "$trees/second-other-key/apt/dists/stable/Release"
cp -a "$trees/second" "$trees/second-InRelease-extended"
planted_index=main/binary-$(dpkg --print-architecture)/Packages
planted=$trees/second-InRelease-extended/apt/dists/stable/${planted_index%/*}
printf '<script>alert("planted")</script>\n' >"$scratch/planted"
planted_sum=$(sha256sum "$scratch/planted" | cut -d' ' -f1)
cp "$scratch/planted" "$planted/by-hash/SHA256/$planted_sum"
printf 'SHA256:\n %s %s %s\n' "$planted_sum" "$(stat -c %s "$scratch/planted")" "$planted_index" \
    >>"$trees/second-InRelease-extended/apt/dists/stable/InRelease"
chmod -R a+rX "$trees"
# (What build/public holds then, which a refused release must leave.)
cp -a "$trees/second" "$clone/build/public"
for case in second-tampered second-other-key second-InRelease-extended; do
    refused_by_make "$case" "$project_key" "$GNUPGHOME" --previous "$CHECK_URL"
done
serve second
made third "$project_key" "$GNUPGHOME" --previous "$CHECK_URL"

echo "=== a rehearsal of the tag v$second (an older tag's run, re-run) on top of the third"
git -C "$clone" checkout -q "${commit_of[$second]}"
packages_as "$second"
serve third
make_release rehearsal-older "$project_key" "$GNUPGHOME" --previous "$CHECK_URL" --rehearse "v$second" ||
    { cat "$work/make-rehearsal-older.log"; fail "make.sh --rehearse v$second"; }
grep "^a tag v$second made now would be refused: " "$work/make-rehearsal-older.log" | sed 's/^/  /'
grep -q "^a tag v$second made now would be refused: the previous release's tree holds $third, newer than $second" \
    "$work/make-rehearsal-older.log" || fail "make.sh --rehearse v$second would let the tag publish $second over $third"
git -C "$clone" checkout -q "${commit_of[$third]}"

echo "=== the fourth release, $fourth: CI's subkey leaked and revoked, signed by the spare"
printf 'key 1\nrevkey\ny\n1\n\ny\nsave\n' | gpg --homedir "$scratch/offline" --batch --pinentry-mode loopback --passphrase '' \
    --command-fd 0 --edit-key "$project_key" >/dev/null 2>&1
gpg --homedir "$scratch/offline" --batch --with-colons --list-keys "$project_key" | grep -q "^sub:r:" ||
    fail "the subkey $ci_subkey was not revoked"
gpg --homedir "$scratch/offline" --batch --export "$project_key" | gpg --homedir "$scratch/spare" --batch --quiet --import 2>/dev/null
revoked_file=$(key_file "$scratch/offline" "$project_key")
release_as "$fourth" "$revoked_file" "$standby_file"
cp -a "$trees/third" "$clone/build/public"
refused_by_make third "$project_key" "$scratch/spare" --previous "$CHECK_URL"
cp "$trees/third/download/SHA256SUMS" "$work/vouched-SHA256SUMS"
# (Refused too: a vouched list that is not the tree's.)
cp "$work/vouched-SHA256SUMS" "$work/vouched-otherwise"
change_one_byte_at "$work/vouched-otherwise" 0
cp -a "$trees/third" "$trees/third-vouched-otherwise"
refused_by_make third-vouched-otherwise "$project_key" "$scratch/spare" --previous "$CHECK_URL" --previous-sums "$work/vouched-otherwise"
serve third
made fourth "$project_key" "$scratch/spare" --previous "$CHECK_URL" --previous-sums "$work/vouched-SHA256SUMS"

echo "=== the fifth release, $fifth: the project key's primary leaked, signed by the standby key"
release_as "$fifth" "$standby_file" "$next_standby_file"
serve fourth
made fifth "$standby_key" "$scratch/standby" --distrust-previous "the project key $project_key has leaked"
[[ $(cd "$trees/fifth/download" && printf '%s\n' */ | tr -d /) == "$fifth" ]] ||
    fail "the fifth release holds earlier versions: $(cd "$trees/fifth/download" && echo */)"
grep -q "has leaked" "$trees/fifth/download/$fifth/PREVIOUS-RELEASES-DISTRUSTED.txt" "$trees/fifth/download/index.html" ||
    fail "the fifth release does not say why it holds no earlier version"
echo "  download/$fifth/PREVIOUS-RELEASES-DISTRUSTED.txt: $(cat "$trees/fifth/download/$fifth/PREVIOUS-RELEASES-DISTRUSTED.txt")"

# What sign.sh refuses to sign: a tree that make.sh did not leave so; a
# product that is not the rebuild's, or a keyring, a list to sign or (for a
# tag) an address that is not the commit's, though the tree's own list
# (.unsigned/SHA256SUMS, made anew: "relisted") says that it is; a key that
# the tree's keyring lacks.
echo "=== sign.sh: what it refuses"
GNUPGHOME=$scratch/standby RECHNER_SIGNING_KEY=$standby_key RECHNER_PUBLIC_URL=$CHECK_URL \
    bash "$clone/packaging/release/make.sh" --distrust-previous "a check of sign.sh" >"$work/make-unsigned.log" 2>&1 ||
    { cat "$work/make-unsigned.log"; fail "make.sh, the tree for sign.sh"; }
rebuilt_list "$work/rebuilt-unsigned" "$standby_key" "$scratch/standby" >>"$work/make-unsigned.log" 2>&1 ||
    { cat "$work/make-unsigned.log"; fail "rebuild.sh --list, the tree for sign.sh"; }
other_key=$(key_of "$scratch/other" jemand@rechner.invalid)
relist() {  # tree: .unsigned/SHA256SUMS made anew, as make.sh makes it
    (cd "$1" && find . -path ./.unsigned -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum) \
        >"$1/.unsigned/SHA256SUMS"
}
pool_of() { echo "$1/apt/pool/main/r/rechner"; }
# case | what sign.sh must say
refusals=(
    "file-changed|files that are not as make.sh made them: download/index.html"
    "file-added|+download/$fifth/planted.txt"
    "signed-already|has no .unsigned/"
    "key-not-in-keyring|lacks the signing key $other_key"
    "no-rebuild|no rebuild to compare with"
    "site-byte-changed-relisted|sw.js (not the rebuild's site/sw.js)"
    "other-architecture-package-relisted|rechner_${fifth}_arm64.deb (not the rebuild's rechner_${fifth}_arm64.deb)"
    "keyring-one-more-key-relisted|+$other_key"
    "sign-list-older-version-relisted|names download/0.9.9/SHA256SUMS, of another version"
    "tag-not-at-homepage|apt/rechner.sources names ${CHECK_URL}apt/, not the apt/ of debian/control's Homepage"
)
for refusal in "${refusals[@]}"; do
    IFS='|' read -r case expected <<<"$refusal"
    unsigned=$work/unsigned-$case
    cp -a "$clone/build/public" "$unsigned"
    keys=$standby_key
    options=(--rebuilt "$work/rebuilt-unsigned/SHA256SUMS")
    case $case in
        file-changed) change_one_byte_at "$unsigned/download/index.html" 0 ;;
        file-added) echo planted >"$unsigned/download/$fifth/planted.txt" ;;
        signed-already)
            GNUPGHOME=$scratch/standby RECHNER_SIGNING_KEY=$keys bash "$clone/packaging/release/sign.sh" "${options[@]}" \
                "$unsigned" >/dev/null || fail "sign.sh on a tree as make.sh left it"
            ;;
        key-not-in-keyring)
            keys="$standby_key $other_key"
            gpg --homedir "$scratch/other" --batch --export-secret-keys jemand@rechner.invalid |
                gpg --homedir "$scratch/standby" --batch --quiet --import 2>/dev/null
            ;;
        no-rebuild) options=() ;;
        site-byte-changed-relisted) change_one_byte_at "$unsigned/sw.js" 0 ;;
        other-architecture-package-relisted)
            cp "$(pool_of "$unsigned")/rechner_${fifth}_armhf.deb" "$(pool_of "$unsigned")/rechner_${fifth}_arm64.deb"
            ;;
        keyring-one-more-key-relisted)
            gpg --homedir "$scratch/other" --batch --export jemand@rechner.invalid >>"$unsigned/apt/rechner-archive-keyring.gpg"
            ;;
        sign-list-older-version-relisted)
            mkdir "$unsigned/download/0.9.9"
            echo "$(printf '%064d' 0)  planted.tar.gz" >"$unsigned/download/0.9.9/SHA256SUMS"
            echo download/0.9.9/SHA256SUMS >>"$unsigned/.unsigned/sign"
            ;;
        tag-not-at-homepage) options+=(--tag "v$fifth") ;;
    esac
    [[ $case != *-relisted ]] || relist "$unsigned"
    if GNUPGHOME=$scratch/standby RECHNER_SIGNING_KEY=$keys bash "$clone/packaging/release/sign.sh" "${options[@]}" \
        "$unsigned" >"$work/sign-$case.log" 2>&1; then
        cat "$work/sign-$case.log"
        fail "$case: sign.sh signed it"
    fi
    grep -qF -- "$expected" "$work/sign-$case.log" ||
        { cat "$work/sign-$case.log"; fail "$case: sign.sh refused it, but did not say: $expected"; }
    echo "refused by sign.sh, $case: $(grep '^sign: ' "$work/sign-$case.log" | head -n 1 | cut -c 1-220)"
done

# Trees that apt must refuse: the fifth signed by the revoked subkey, and
# by the leaked project key.
cp -a "$trees/fifth" "$trees/fifth-signed-by-revoked-subkey"
resign "$trees/fifth-signed-by-revoked-subkey" "$GNUPGHOME" "$ci_subkey!"
cp -a "$trees/fifth" "$trees/fifth-signed-by-leaked-key"
resign "$trees/fifth-signed-by-leaked-key" "$scratch/spare" "$project_key"
# A switch seen through a stale cache, both ways.
cp -a "$trees/third" "$trees/third-with-second-indexes"
(cd "$trees/second/apt/dists/stable" && find main -path '*/by-hash' -prune -o -type f -print0) |
    while IFS= read -r -d '' index; do
        cp "$trees/second/apt/dists/stable/$index" "$trees/third-with-second-indexes/apt/dists/stable/$index"
    done
cp -a "$trees/third" "$trees/second-release-third-tree"
cp "$trees/second/apt/dists/stable/"{InRelease,Release,Release.gpg} "$trees/second-release-third-tree/apt/dists/stable/"
chmod -R a+rX "$trees"
timed "five releases in a row, the trees that make.sh refuses, an older tag rehearsed" "$started"

# apt in throwaway Debian 12 and 13 systems, set up from the first release.
series_apt() {
    local started=$SECONDS
    echo "=== apt: throwaway Debian systems (bookworm, trixie), set up from the first release"
    systems_side_by_side "$here/check_series.sh" "$work"
    echo "apt on Debian 12 and 13: five releases, a stale cache, two leaks: $((SECONDS - started)) s"
}
# piuparts on the keyring package: install, upgrade from the second's, purge.
series_piuparts() {
    local started=$SECONDS
    echo "=== piuparts: the keyring package, install, upgrade from $second, purge"
    # (The second release as an extra source under another spelling of this
    # machine's address, 127.1: the package's own entry names 127.0.0.1 with
    # its own keyring, and apt refuses one source with two keyrings.)
    piuparts_upgrade "$(dpkg --print-architecture)" "$trees/third/apt/pool/main/r/rechner/rechner-archive-keyring_${third}_all.deb" \
        "${CHECK_URL/127.0.0.1/127.1}apt/" "$trees/second/apt/rechner-archive-keyring.gpg" "$work/piuparts-keyring.log"
    echo "piuparts on the keyring package: $((SECONDS - started)) s"
}
# The release check on the second tree, as a rehearsal on top of the
# published release is checked: two versions, several keys.
series_check() {
    local started=$SECONDS
    echo "=== check.sh on the second tree: $(versions_of_tree second), signed by ${first_keys[*]} $project_key"
    RECHNER_CHECK_PORT=$((CHECK_PORT + 5)) RECHNER_SIGNING_KEY="${first_keys[*]} $project_key" \
        "$here/check.sh" "$trees/second" || fail "check.sh on the second tree"
    echo "check.sh on the second tree: $((SECONDS - started)) s"
}

# Every version's downloads first, from the fourth and fifth trees; then,
# side by side where the cores allow, apt's systems (each in a lane of the
# server), piuparts on the keyring package (from the second tree), and
# check.sh on the second tree (with a server of its own, at the next
# ports).
started=$SECONDS
echo "=== every version's downloads, checked with their own SHA256SUMS"
user_gnupg=$scratch/user
mkdir -m 700 "$user_gnupg"
fetch() { /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "${CHECK_URL}$1" "$2" >/dev/null || fail "could not fetch $1"; }
declare -A version_of_tree=([first]=$first [second]=$second [third]=$third [fourth]=$fourth [fifth]=$fifth)
for tree in first second third fourth fifth; do
    version=${version_of_tree[$tree]}
    # (From the fourth tree, which holds every version before the fifth.)
    if [[ $tree == fifth ]]; then serve fifth; else serve fourth; fi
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


finish piuparts-systems || { cat "$work/piuparts-systems.out"; fail "piuparts' systems could not be made"; }
started=$SECONDS
serve second
series_part() { "series_$1"; }
parts "$work" series_part apt piuparts check
timed "apt on Debian 12 and 13, piuparts on the keyring package, check.sh on the second tree, side by side" "$started"

echo "=== times"
printf '%s\n' "${timings[@]}"
echo "five releases in a row at $CHECK_URL: every check passed"
