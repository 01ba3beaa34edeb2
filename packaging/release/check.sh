#!/bin/bash
# Checks the release tree (build/public/, packaging/release/make.sh) as its
# users fetch it: served over HTTP on 127.0.0.1 under a path, as a project
# page is served, at the address that apt/rechner.sources names (so the
# release is made with RECHNER_PUBLIC_URL=http://127.0.0.1:PORT/PATH/).
# Nothing is installed on this machine: everything that installs runs in a
# throwaway system.
#
#   apt        in a throwaway Debian 12 and a Debian 13 system (mmdebstrap,
#              in a user namespace; it shares this machine's network), as
#              the README tells users: the keyring package and its checksum
#              fetched from the server, checked and installed, apt-get
#              update, apt-get install rechner,
#              each program run with its worked example, man -L de
#              kindergeld (man-db from Debian's archive); a repository
#              that offers a newer version but whose InRelease, whose
#              Release (without InRelease) or whose Packages was changed by
#              a byte, or that another key signed, is refused (apt-get
#              update --error-on=any fails, and nothing new is offered);
#              the same newer version, published as it should be, is taken
#              by apt-get upgrade; apt-get purge rechner leaves nothing of
#              the package behind
#   lintian    the keyring package that make.sh built, as build.sh checks
#              the others
#   piuparts   install, upgrade (from an older version in the served
#              repository) and purge of this machine's and the i386
#              package, each in a Debian 12 chroot
#   downloads  every file of the version's SHA256SUMS (download/VERSION/)
#              fetched over HTTP, as a user
#              fetches them into one folder: gpg --verify SHA256SUMS.asc
#              with the published key alone, and sha256sum -c SHA256SUMS;
#              a download or a SHA256SUMS changed by a byte fails
#   site       the site from the server, installable and then offline:
#              the site's browser tests on the published tree, under its
#              path (they need the wasm build and tests/web's npm packages)
#
# The newer and older versions are the published packages repacked with
# another version, in copies of the served tree, signed with the release
# key. The throwaway systems' tarballs are kept in
# build/release-check/systems/ (delete them to start afresh).
#
# usage: check.sh [PUBLIC-FOLDER]   (build/public)
# Needs root (piuparts), RECHNER_SIGNING_KEY and GNUPGHOME as for make.sh,
# and: nodejs, npm, chromium, firefox-esr, xvfb, webkit2gtk-driver,
# mmdebstrap, uidmap, piuparts, reprepro, lintian, gpg, gpgv, and Debian's archive (RECHNER_DEBIAN_MIRROR, or http://deb.debian.org/debian).
# (dpkg-query's formats, ${Version}, are not the shell's.)
# shellcheck disable=SC2016
set -Eeuo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

if [[ ${1-} == --in-system ]]; then
    # In a throwaway system: mmdebstrap's customize hook, with the system's
    # folder. Runs as its root, in the user namespace.
    system=$2
    use_lane "$system"
    # shellcheck source-path=SCRIPTDIR source=../../tests/examples.sh
    source "$root/tests/examples.sh"
    inside() { chroot "$system" env -u TMPDIR LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
    release=$(cat "$system/etc/debian_version")
    echo "--- Debian $release, apt $(inside dpkg-query -W -f='${Version}' apt)"
    url=$CHECK_URL
    serve original
    # A system as users have it: with wget and man-db.
    inside apt-get -q update --error-on=any
    inside apt-get -q install -y wget man-db
    # As the README tells users: the keyring package, checked, installed.
    inside sh -c "cd /tmp && wget -q ${url}apt/rechner-archive-keyring.deb ${url}apt/rechner-archive-keyring.deb.sha256 &&
        sha256sum -c rechner-archive-keyring.deb.sha256 && apt-get -q install -y ./rechner-archive-keyring.deb"
    inside apt-get -q update --error-on=any
    inside apt-get -q install -y rechner
    installed() { inside dpkg-query -W -f='${Version}' rechner; }
    [[ $(installed) == "$CHECK_VERSION" ]] || fail "installed rechner $(installed), not $CHECK_VERSION"
    run() {  # program
        local last found
        found=$(inside sh -c "command -v $1")
        [[ $found == /usr/bin/$1 ]] || fail "$1 runs from '$found', not /usr/bin/$1"
        last=$(printf '%b' "${example_input[$1]}" | inside "$1" | tail -n 1)
        [[ $last == "$(printf '%b' "${example_result[$1]}")" ]] ||
            fail "$1 wrote '$last', expected '${example_result[$1]}'"
        echo "$1 from PATH: $last"
    }
    for program in "${programs[@]}"; do
        run "$program"
    done
    page=$(inside man -w -L de kindergeld)
    [[ $page == /usr/share/man/de/man1/kindergeld.1.gz ]] || fail "man -L de kindergeld finds $page"
    inside env MANWIDTH=80 man --warnings=w -L de kindergeld >"$system/tmp/shown" 2>"$system/tmp/warnings" ||
        fail "man -L de kindergeld failed: $(cat "$system/tmp/warnings")"
    [[ ! -s $system/tmp/warnings ]] || fail "man -L de kindergeld warns: $(cat "$system/tmp/warnings")"
    grep -q '^BESCHREIBUNG$' "$system/tmp/shown" || fail "man -L de kindergeld shows no BESCHREIBUNG"
    echo "man -L de kindergeld: $page, $(wc -l <"$system/tmp/shown") lines, no warning"

    # Refused: each tree offers the newer version, tampered with. (Only
    # the release's source: a failure of Debian's archive cannot pass for
    # a refusal; and the control case, the newer version untampered, is
    # taken below with the same source.)
    inside mkdir -p /tmp/no-sources
    ours=(-o Dir::Etc::SourceList=/etc/apt/sources.list.d/rechner.sources
        -o Dir::Etc::SourceParts=/tmp/no-sources -o APT::Get::List-Cleanup=false)
    candidate() { inside apt-cache policy rechner | sed -n 's/^ *Candidate: //p'; }
    for case in $CHECK_REFUSED; do
        serve "$case"
        if output=$(inside apt-get "${ours[@]}" update --error-on=any 2>&1); then
            fail "$case: apt-get update --error-on=any took it"
        fi
        grep -q "127.0.0.1" <<<"$output" || fail "$case: apt-get update failed, but not on the release: $output"
        [[ $(candidate) == "$CHECK_VERSION" ]] || fail "$case: apt offers rechner $(candidate)"
        echo "refused, $case: $(grep -m 1 -E '^(E|W): ' <<<"$output" | cut -c 1-160)"
    done

    serve upgrade
    inside apt-get -q "${ours[@]}" update --error-on=any
    [[ $(candidate) == "$CHECK_NEWER" ]] || fail "the newer version is not offered: $(candidate)"
    inside apt-get -q update --error-on=any
    inside apt-get -q upgrade -y
    [[ $(installed) == "$CHECK_NEWER" ]] || fail "apt-get upgrade left rechner $(installed), not $CHECK_NEWER"
    echo "apt-get upgrade: $CHECK_VERSION to $(installed)"
    run "${programs[0]}"

    mapfile -t owned < <(inside dpkg -L rechner | grep -vx '/\.')
    inside apt-get -q purge -y rechner
    status=$(inside dpkg-query -W -f='${Status}' rechner 2>/dev/null || true)
    [[ -z $status || $status == *" not-installed" ]] || fail "after apt-get purge dpkg says: $status"
    left=()
    for path in "${owned[@]}"; do
        # A folder that another package owns stays, of course.
        if [[ -e $system$path || -L $system$path ]] && ! { [[ -d $system$path ]] && inside dpkg -S "$path" >/dev/null 2>&1; }; then
            left+=("$path")
        fi
    done
    ((${#left[@]} == 0)) || fail "apt-get purge left behind: ${left[*]}"
    echo "apt-get purge: none of the package's ${#owned[@]} files and folders left"
    serve original
    exit 0
fi

usage="usage: packaging/release/check.sh [PUBLIC-FOLDER]
  Serves the release tree (build/public) on 127.0.0.1 at the address of its
  apt/rechner.sources and checks it as users fetch it: apt in throwaway
  Debian 12 and 13 systems, piuparts, the downloads and their signature.
  Needs root, RECHNER_SIGNING_KEY and GNUPGHOME (the release key)."
case ${1-} in
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
esac
(($# <= 1)) || { echo "$usage" >&2; exit 2; }
public=$(cd "${1:-$root/build/public}" && pwd) || fail "no release tree: make it with packaging/release/make.sh"
[[ $(id -u) == 0 ]] || fail "check.sh runs piuparts, which needs root"
# The keys that signed the release (one, or several while keys change):
# each signs the newer versions too.
read -r -a signing_keys <<<"${RECHNER_SIGNING_KEY:-}"
((${#signing_keys[@]})) ||
    fail "set RECHNER_SIGNING_KEY to the release's keys (in GNUPGHOME): they sign the newer versions"
signing_primaries=()
for key in "${signing_keys[@]}"; do
    primary=$(gpg --batch --with-colons --list-secret-keys -- "$key" 2>/dev/null | fingerprints | head -n 1)
    [[ -n $primary ]] || fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no secret key $key"
    signing_primaries+=("$primary")
done
for tool in node mmdebstrap newuidmap piuparts reprepro gpg gpgv; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (Debian: nodejs mmdebstrap uidmap piuparts reprepro gpg gpgv)"
done

address_of_tree "$public"

work=$root/build/release-check
# What an earlier run left goes (some of it owned by a user namespace's
# ids), but the systems' tarballs stay.
for folder in "$work"/*; do
    [[ $folder == "$systems" || ! -e $folder ]] || remove_folder "$folder"
done
mkdir -p "$work/trees" "$systems"
# apt takes no white space in the path of a source's key (signed-by), nor
# do piuparts in its folders and mmdebstrap's check of a foreign
# architecture in TMPDIR: the temporary files, piuparts' copy of the key
# and its chroots go to a folder of the caller's TMPDIR, whose path has
# none, which the ids of a user namespace can reach.
piuparts_work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-check.XXXXXX")
# GnuPG's homes in a folder of a short path: gpg-agent's socket in a home
# has room for a path of 107 bytes, which a checkout deep in folders passes.
gnupg_homes=$(mktemp -d /tmp/rechner-gnupg.XXXXXX)
trap 'rm -rf "$piuparts_work" "$gnupg_homes"' EXIT
[[ $piuparts_work != *[[:space:]]* ]] ||
    fail "the check needs a folder without white space in its path: set TMPDIR to one ($piuparts_work)"
chmod 755 "$piuparts_work"
export TMPDIR=$piuparts_work/tmp
mkdir -p "$TMPDIR"
keyring=$public/apt/rechner-archive-keyring.gpg


build_architecture=$(dpkg --print-architecture)
# The release's version: the newest in the pool.
CHECK_VERSION=$(newest_in "$public")
export CHECK_VERSION
[[ -n $CHECK_VERSION ]] || fail "the pool has no package for $build_architecture"
deb_of() {  # tree architecture: the path of the release's package for the architecture in the tree's pool
    local deb=$1/apt/pool/main/r/rechner/rechner_${CHECK_VERSION}_$2.deb
    [[ -f $deb ]] || fail "the pool has no rechner_${CHECK_VERSION}_$2.deb"
    echo "$deb"
}
export CHECK_NEWER=$CHECK_VERSION+1
older=$CHECK_VERSION~1
# piuparts: this machine's package, and the i386 one where it runs.
mapfile -t piuparts_architectures < <(piuparts_architectures)
echo "rechner $CHECK_VERSION, served at $CHECK_URL"

# The keyring package, which make.sh builds: lintian as on the other
# packages (packaging/apt/build.sh), every tag at every level failing.
started=$SECONDS
echo "=== lintian: the keyring package"
# shellcheck disable=SC2054 # (the commas are lintian's)
lintian --pedantic --display-info --display-experimental --fail-on=error,warning,info,pedantic \
    "$public/apt/pool/main/r/rechner/rechner-archive-keyring_${CHECK_VERSION}_all.deb" ||
    fail "lintian found the above in the keyring package"
echo "lintian $(lintian --print-version): nothing found"
timed "lintian: the keyring package" "$started"

started=$SECONDS
echo "=== the trees that the server serves besides the release"
# A copy of the release tree whose repository offers VERSION for the
# architectures given: the published packages repacked, signed with the
# release key, with the same Release fields.
make_tree() {  # name version architecture...
    local tree=$work/trees/$1 newer=$2 conf=$work/reprepro-$1 unpacked package
    shift 2
    cp -a "$public" "$tree"
    rm -rf "$tree/apt/dists" "$tree/apt/pool"
    mkdir -p "$conf/conf"
    local release=$public/apt/dists/stable/Release
    {
        for field in Origin Label Suite Codename Components Description; do
            grep "^$field: " "$release"
        done
        echo "Architectures: source $(sed -n 's/^Architectures: //p' "$release")"
        echo "SignWith: ${signing_keys[*]}"
    } >"$conf/conf/distributions"
    local reprepro=(reprepro --silent --basedir "$conf" --outdir "$tree/apt")
    # The release's own version alone (reprepro keeps one version of a
    # package; the pool holds every version released).
    "${reprepro[@]}" includedsc stable "$public/apt/pool/main/r/rechner/rechner_$CHECK_VERSION.dsc"
    # (The architectures given get only their repacked package: reprepro
    # keeps the higher of two versions.)
    for package in "$public/apt/pool/main/r/rechner/"*"_${CHECK_VERSION}_"*.deb; do
        if [[ " $* " != *" $(dpkg-deb -f "$package" Architecture) "* ]]; then
            "${reprepro[@]}" includedeb stable "$package"
        fi
    done
    for architecture in "$@"; do
        unpacked=$work/repack-$architecture
        rm -rf "$unpacked"
        dpkg-deb -R "$(deb_of "$public" "$architecture")" "$unpacked"
        sed -i "s/^Version: .*/Version: $newer/" "$unpacked/DEBIAN/control"
        package=$work/rechner_${newer}_$architecture.deb
        dpkg-deb --root-owner-group -Zxz -b "$unpacked" "$package" >/dev/null
        rm -rf "$unpacked"
        "${reprepro[@]}" includedeb stable "$package"
    done
    rm -rf "$conf"
    chmod -R a+rX "$tree"
}
make_tree upgrade "$CHECK_NEWER" "${piuparts_architectures[@]}"
make_tree older "$older" "${piuparts_architectures[@]}"
# The newer version, tampered with.
other_gnupg=$gnupg_homes/other
mkdir -m 700 "$other_gnupg"
gpg --homedir "$other_gnupg" --batch --quiet --passphrase '' \
    --quick-gen-key 'Jemand anderes <jemand@rechner.invalid>' ed25519 sign never 2>/dev/null
change_one_byte() {  # file: its first "Rechner" becomes "Rechnex", or its first "e" an "f"
    if grep -q Rechner "$1"; then
        sed -i '0,/Rechner/s//Rechnex/' "$1"
    else
        sed -i '0,/e/s//f/' "$1"
    fi
}
refused=(InRelease-changed Release-changed-no-InRelease Packages-changed signed-by-another-key)
for case in "${refused[@]}"; do
    tree=$work/trees/$case
    cp -a "$work/trees/upgrade" "$tree"
    dists=$tree/apt/dists/stable
    case $case in
        InRelease-changed) change_one_byte "$dists/InRelease" ;;
        Release-changed-no-InRelease)
            rm "$dists/InRelease"
            change_one_byte "$dists/Release"
            ;;
        Packages-changed)
            for packages in "$dists"/main/binary-*/Packages; do
                change_one_byte "$packages"
                gzip -9 -n -c "$packages" >"$packages.gz"
                [[ ! -f $packages.xz ]] || xz -c "$packages" >"$packages.xz"
            done
            ;;
        signed-by-another-key)
            gpg --homedir "$other_gnupg" --batch --yes --quiet --clearsign -o "$dists/InRelease" "$dists/Release"
            gpg --homedir "$other_gnupg" --batch --yes --quiet --armor --detach-sign \
                -o "$dists/Release.gpg" "$dists/Release"
            ;;
    esac
done
gpgconf --homedir "$other_gnupg" --kill gpg-agent 2>/dev/null || true
export CHECK_REFUSED="${refused[*]}"
ls "$work/trees"
timed "the trees (newer, older, tampered)" "$started"

# The server, at the address of rechner.sources; it ends when this script
# does (its standard input is a pipe from it).
trees=(original="$public")
for tree in "$work"/trees/*; do
    trees+=("$(basename "$tree")=$tree")
done
start_server "${trees[@]}"
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$piuparts_work" "$gnupg_homes"' EXIT


# apt in throwaway Debian 12 and 13 systems, as users install the package.
check_apt() {
    local started=$SECONDS
    echo "=== apt: throwaway Debian systems (bookworm, trixie), as users install the package"
    systems_side_by_side "$here/check.sh" "$work"
    echo "apt on Debian 12 and 13: install, refusals, upgrade, purge: $((SECONDS - started)) s"
}

# piuparts: install, upgrade from the older version that the server offers
# (side by side where the cores allow: each chroot is its own), purge.
check_piuparts() {
    local started=$SECONDS architecture status
    serve older
    parts "$work" piuparts_part "${piuparts_architectures[@]}"
    serve original
    echo "piuparts, ${piuparts_architectures[*]}: $((SECONDS - started)) s"
}

piuparts_part() {  # architecture
    echo "=== piuparts: $1, install, upgrade from $older, purge"
    piuparts_upgrade "$1" "$(deb_of "$public" "$1")" "${CHECK_URL}apt/" "$keyring" "$work/piuparts-$1.log"
}

# The downloads, fetched over HTTP as a user fetches them, and their signature.
check_downloads() {
    echo "=== the downloads, fetched over HTTP, and their signature"
    downloaded=$work/downloaded
    mkdir -p "$downloaded"
    fetch() {  # url file
        /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$1" "$2" >/dev/null ||
            fail "could not fetch $1"
    }
    fetch "${CHECK_URL}download/$CHECK_VERSION/SHA256SUMS" "$downloaded/SHA256SUMS"
    fetch "${CHECK_URL}download/$CHECK_VERSION/SHA256SUMS.asc" "$downloaded/SHA256SUMS.asc"
    fetch "${CHECK_URL}apt/rechner-archive-keyring.gpg" "$downloaded/rechner-archive-keyring.gpg"
    fetch "${CHECK_URL}apt/dists/stable/main/binary-$build_architecture/Packages" "$work/Packages"
    while read -r _ name; do
        case $name in
            *.deb | *.buildinfo)
                # The Debian packages: in the pool, where the repository's
                # index says they are.
                if [[ $name == *.deb ]]; then
                    grep -qx "Filename: pool/main/r/rechner/$name" "$work/Packages" ||
                        [[ $name != *_all.deb && $name != *_"$build_architecture".deb ]] ||
                        fail "the repository's index has no pool/main/r/rechner/$name"
                fi
                fetch "${CHECK_URL}apt/pool/main/r/rechner/$name" "$downloaded/$name"
                ;;
            *) fetch "${CHECK_URL}download/$CHECK_VERSION/$name" "$downloaded/$name" ;;
        esac
    done <"$downloaded/SHA256SUMS"
    # With the published key alone, in a GnuPG home of nothing else.
    user_gnupg=$gnupg_homes/user
    mkdir -m 700 "$user_gnupg"
    verify() { (cd "$downloaded" && GNUPGHOME=$user_gnupg gpg --batch --no-default-keyring --keyring ./rechner-archive-keyring.gpg "$@"); }
    output=$(verify --verify SHA256SUMS.asc SHA256SUMS 2>&1) || fail "gpg --verify SHA256SUMS.asc: $output"
    grep -E 'Good signature|using' <<<"$output"
    # The keys, as sets: the published keyring holds every key that signed,
    # and SHA256SUMS.asc carries a good signature by each of them and by no
    # other (the keyring may hold a key that does not sign, such as a spare).
    published=$(verify --with-colons --show-keys ./rechner-archive-keyring.gpg | fingerprints | sort)
    signed_by=$(verify --status-fd 1 --verify SHA256SUMS.asc SHA256SUMS 2>/dev/null | awk '$2 == "VALIDSIG" { print $NF }' | sort)
    signing=$(printf '%s\n' "${signing_primaries[@]}" | sort -u)
    missing=$(comm -13 <(echo "$published") <(echo "$signing"))
    one_line() { tr '\n' ' ' <<<"$1"; }
    [[ -z $missing ]] || fail "the published keyring ($(one_line "$published")) lacks the release's keys $(one_line "$missing")"
    [[ $signed_by == "$signing" ]] ||
        fail "SHA256SUMS.asc is signed by $(one_line "$signed_by"), the release by $(one_line "$signing")"
    echo "the published keyring: $(one_line "$published"); SHA256SUMS signed by each release key: $(one_line "$signing")"
    (cd "$downloaded" && sha256sum -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
    # A byte changed: in a download, and in SHA256SUMS.
    changed=$work/changed
    cp -a "$downloaded" "$changed"
    first=$(head -n 1 "$changed/SHA256SUMS" | cut -d' ' -f3)
    change_one_byte_at "$changed/$first" 100
    if (cd "$changed" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1); then
        fail "sha256sum -c took $first, changed by a byte"
    fi
    echo "refused: $first changed by a byte: $(cd "$changed" && sha256sum -c SHA256SUMS 2>/dev/null | grep FAILED)"
    change_one_byte_at "$downloaded/SHA256SUMS" 0
    if output=$(verify --verify SHA256SUMS.asc SHA256SUMS 2>&1); then
        fail "gpg --verify took a SHA256SUMS changed by a byte"
    fi
    echo "refused: SHA256SUMS changed by a byte: $(grep -o 'BAD signature.*' <<<"$output")"
    gpgconf --homedir "$user_gnupg" --kill gpg-agent 2>/dev/null || true
}

# The site from the server: installable, then offline. The site's own
# browser tests, run on the published tree, which their server serves
# under the same path (they stop it to go offline), with no headers of
# their own, as a project page is served.
check_site() {
    echo "=== the site from the server: installable, then offline"
    (
        cd "$root/tests/web"
        [[ -d node_modules ]] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
        # (In a folder of a short path: Chromium's socket in TMPDIR has room
        # for a path of 107 bytes, which the series' folders within folders
        # pass.)
        site_tmp=$(mktemp -d /tmp/rechner-site.XXXXXX)
        trap 'rm -rf "$site_tmp"' EXIT
        TMPDIR=$site_tmp RECHNER_SITE=$public RECHNER_SITE_PATH=$served_path node --test site.test.mjs
    )
}

# The downloads first, from the tree as published; then apt, piuparts and
# the site side by side where the cores allow (apt's systems each in a lane
# of their own, piuparts from the older tree, the site from a server of its
# own).
started=$SECONDS
check_downloads
timed "the downloads: SHA256SUMS, its signature, every file" "$started"
started=$SECONDS
check_part() { "check_$1"; }
parts "$work" check_part apt piuparts site
timed "apt on Debian 12 and 13, piuparts, the site, side by side" "$started"

rm -rf "$TMPDIR"
echo "=== times"
printf '%s\n' "${timings[@]}"
echo "the release at $CHECK_URL: every check passed"
