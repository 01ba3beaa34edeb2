#!/bin/bash
# Signs the release tree that make.sh made (build/public/), with each key of
# RECHNER_SIGNING_KEY: apt/dists/stable/InRelease and Release.gpg (of the
# Release that make.sh wrote), download/VERSION/SHA256SUMS.asc of this
# version, and download/SHA256SUMS with SHA256SUMS.asc, every file of
# download/ by its path, which lists those signatures. The files of
# earlier versions, with their own signatures, are never signed again.
#
# It runs nothing but bash, coreutils and GnuPG, so that little runs while
# the secret key is there. Before it signs, it refuses:
#   - a tree that is not what make.sh left (.unsigned/SHA256SUMS: every
#     file and its checksum, no file more; .unsigned/sign: the files to
#     sign, none signed yet);
#   - a product of this version that differs from the rebuild's
#     (--rebuilt: packaging/rebuild.sh's SHA256SUMS): every download, the
#     source package and each Debian package, the keyring package and what
#     the tree gives of it beside it, and each file of the site, named, as
#     is one that the rebuild made and the tree lacks; and a .buildinfo
#     that does not name its package's checksum;
#   - from this checkout, not from the tree: a keyring
#     (apt/rechner-archive-keyring.gpg) whose primary keys are not exactly
#     those of debian/keys/ (for a release without a tag, with the signing
#     keys besides); files to sign of another version than NEWS.md's
#     newest; for a tag (--tag), another tag than v$VERSION, and an apt
#     entry (apt/rechner.sources) at another address than debian/control's
#     Homepage;
#   - a signing key that the tree's keyring lacks.
# At the end every new signature is checked with gpgv against that
# keyring, a good one by each key, and .unsigned/ goes. A failure leaves
# the tree as make.sh left it.
#
# usage: sign.sh --rebuilt FILE [--tag TAG] [FOLDER]   (build/public)
# Environment:
#   RECHNER_SIGNING_KEY   the fingerprints of the keys that sign, separated
#                         by spaces, secret keys in GnuPG's home (GNUPGHOME)
set -euo pipefail
shopt -s inherit_errexit globstar dotglob nullglob
export LC_ALL=C

usage="usage: packaging/release/sign.sh --rebuilt FILE [--tag TAG] [FOLDER]
  Signs the release tree that make.sh made (build/public) with each key of
  RECHNER_SIGNING_KEY (fingerprints separated by spaces, secret keys in
  GNUPGHOME): InRelease, Release.gpg, this version's SHA256SUMS.asc and
  download/SHA256SUMS with its .asc; first compares every product with the
  rebuild's checksums (FILE), the keyring with debian/keys/, and for a tag
  the address with debian/control's Homepage; checks each signature with
  the tree's keyring."
root=$(cd "$(dirname "$0")/../.." && pwd)
fail_prefix=sign
# shellcheck source=../lib.sh
source "$root/packaging/lib.sh"
rebuilt=
tag=
while (($#)); do
    case $1 in
        -h | --help) echo "$usage"; exit 0 ;;
        --rebuilt | --tag)
            (($# >= 2)) || { echo "$usage" >&2; exit 2; }
            declare "${1#--}=$2"
            shift 2
            ;;
        -*) echo "$usage" >&2; exit 2 ;;
        *) break ;;
    esac
done
(($# <= 1)) || { echo "$usage" >&2; exit 2; }
[[ -n $rebuilt ]] || fail "no rebuild to compare with (--rebuilt FILE): every product is compared before it is signed"
[[ -f $rebuilt ]] || fail "no such file: $rebuilt (--rebuilt)"
rebuilt=$(cd "$(dirname "$rebuilt")" && pwd)/${rebuilt##*/}
tree=$(cd "${1:-$root/build/public}" && pwd) || fail "no such folder: ${1:-$root/build/public}"
read -r -a keys <<<"${RECHNER_SIGNING_KEY:-}"
((${#keys[@]})) || fail "set RECHNER_SIGNING_KEY to the fingerprints of the keys that sign (in GNUPGHOME)"
# This version, and for a tag the address, from the checkout.
version=$("$root/packaging/version.sh") || fail "NEWS.md of $root gives no version"
if [[ -n $tag ]]; then
    [[ $tag == "v$version" ]] || fail "the tag $tag is not v$version, NEWS.md's newest version"
fi
homepage=
while IFS= read -r line; do
    [[ $line != Homepage:* ]] || { homepage=${line#Homepage:}; homepage=${homepage# }; }
done <"$root/debian/control"
cd "$tree"

# The tree as make.sh left it.
[[ -f .unsigned/SHA256SUMS && -f .unsigned/sign ]] ||
    fail "$tree has no .unsigned/: it is not a tree that make.sh made, or it is signed already"
listed=()
declare -A sum_of=()
while read -r sum path; do
    listed+=("$path")
    sum_of[$path]=$sum
done <.unsigned/SHA256SUMS
found=()
for path in **; do
    [[ $path != .unsigned && $path != .unsigned/* ]] || continue
    [[ ! -L $path ]] || fail "$path is a symbolic link, which make.sh never makes"
    [[ -d $path ]] || found+=("$path")
done
[[ $(printf '%s\n' "${found[@]}" | sort) == "$(printf '%s\n' "${listed[@]}" | sort)" ]] ||
    fail "the tree's files are not those that make.sh made (-: missing, +: more): $(
        comm -3 <(printf '%s\n' "${listed[@]}" | sort) <(printf '%s\n' "${found[@]}" | sort) |
            while IFS= read -r line; do
                if [[ $line == $'\t'* ]]; then echo "+${line#$'\t'}"; else echo "-$line"; fi
            done | head -n 20 | tr '\n' ' ')"
changed=$(sha256sum --quiet --strict -c .unsigned/SHA256SUMS 2>/dev/null) ||
    fail "files that are not as make.sh made them: $(tr '\n' ' ' <<<"$changed")"
to_sign=()
while read -r path; do
    case $path in
        apt/dists/stable/Release) signatures=(apt/dists/stable/InRelease apt/dists/stable/Release.gpg) ;;
        "download/$version/SHA256SUMS") signatures=("$path.asc") ;;
        download/*/SHA256SUMS)
            fail ".unsigned/sign names $path, of another version than this one, $version: only its own are signed"
            ;;
        *) fail ".unsigned/sign names $path, which is not a file that sign.sh signs" ;;
    esac
    [[ -f $path ]] || fail "$path, to sign, is missing"
    for signature in "${signatures[@]}"; do
        [[ ! -e $signature ]] || fail "$signature is there already: make.sh leaves the tree unsigned"
    done
    to_sign+=("$path")
done <.unsigned/sign
[[ " ${to_sign[*]} " == *" apt/dists/stable/Release "* ]] || fail ".unsigned/sign does not name the Release file"
[[ " ${to_sign[*]} " == *" download/$version/SHA256SUMS "* ]] || fail ".unsigned/sign does not name download/$version/SHA256SUMS"
for path in download/SHA256SUMS download/SHA256SUMS.asc; do
    [[ ! -e $path ]] || fail "$path is there already: make.sh leaves it to sign.sh"
done

# The keys: each a key of the published keyring, which apt and users
# check with.
keyring=$tree/apt/rechner-archive-keyring.gpg
[[ -f $keyring ]] || fail "the tree has no apt/rechner-archive-keyring.gpg"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rechner-sign.XXXXXX")
# (A failure leaves the tree as make.sh left it: what sign.sh wrote goes.)
written=()
finished=
clean_up() {
    gpgconf --homedir "$scratch" --kill all 2>/dev/null || true
    rm -rf "$scratch"
    [[ -n $finished ]] || rm -f "${written[@]}"
}
trap clean_up EXIT
chmod 700 "$scratch"
published=$(gpg --homedir "$scratch" --batch --quiet --with-colons --show-keys "$keyring" | fingerprints | sort)
signers=()
signing_primaries=()
for key in "${keys[@]}"; do
    primary=$(gpg --batch --with-colons --list-secret-keys -- "$key" 2>/dev/null | fingerprints) ||
        fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no secret key $key to sign with"
    [[ -n $primary && $primary != *$'\n'* ]] || fail "$key names ${primary:-no secret key}, not one key"
    [[ $'\n'$published$'\n' == *$'\n'$primary$'\n'* ]] ||
        fail "the tree's keyring (apt/rechner-archive-keyring.gpg) lacks the signing key $primary: apt would refuse what it signs"
    signers+=(--local-user "$key")
    signing_primaries+=("$primary")
done

# The keyring's primary keys are exactly those of this checkout's
# debian/keys/ (and, for a release without a tag, the signing keys).
expected_keys=()
for file in "$root"/debian/keys/*.asc; do
    mapfile -t -O "${#expected_keys[@]}" expected_keys < <(gpg --homedir "$scratch" --batch --quiet --with-colons --show-keys "$file" | fingerprints)
done
[[ -n $tag ]] || expected_keys+=("${signing_primaries[@]}")
expected=$( ((${#expected_keys[@]} == 0)) || printf '%s\n' "${expected_keys[@]}" | sort -u)
if [[ $published != "$expected" ]]; then
    fail "the tree's keyring holds the keys $(tr '\n' ' ' <<<"$published")but this commit's debian/keys/$([[ -n $tag ]] || echo " and the signing keys") give $(tr '\n' ' ' <<<"$expected")(+: in the keyring only, -: missing from it: $(
        comm -3 <(echo "$expected") <(echo "$published") | while IFS= read -r line; do
            if [[ $line == $'\t'* ]]; then echo "+${line#$'\t'}"; else echo "-$line"; fi
        done | tr '\n' ' '))"
fi
# A tag's apt entry is at debian/control's Homepage.
if [[ -n $tag ]]; then
    uris=
    while IFS= read -r line; do
        [[ $line != URIs:* ]] || { uris=${line#URIs:}; uris=${uris# }; }
    done <apt/rechner.sources
    [[ $uris == "${homepage%/}/apt/" ]] ||
        fail "apt/rechner.sources names $uris, not the apt/ of debian/control's Homepage, ${homepage%/}/apt/"
fi

# Every product of this version in the tree, as the rebuild made it: each
# by its name in the rebuild's list. (Earlier versions' files were checked
# by make.sh against their own signatures; the repository's indexes and
# download/index.html are what make.sh made of these.)
declare -A rebuilt_sum=() product_of=() compared=()
while read -r sum name; do
    [[ $sum =~ ^[0-9a-f]{64}$ && -n $name ]] || fail "the rebuild's list ($rebuilt) holds '$sum $name'"
    rebuilt_sum[$name]=$sum
done <"$rebuilt"
((${#rebuilt_sum[@]})) || fail "the rebuild's list ($rebuilt) is empty"
pool=apt/pool/main/r/rechner
for path in "${listed[@]}"; do
    case $path in
        "download/$version/SHA256SUMS" | "download/$version/PREVIOUS-RELEASES-DISTRUSTED.txt" | download/index.html) ;;
        "download/$version/"*) product_of[$path]=${path##*/} ;;
        download/*) ;;
        "$pool/"*"_$version"[_.]*.buildinfo) ;;
        "$pool/"*"_$version"[_.]*) product_of[$path]=${path##*/} ;;
        "$pool/"*) ;;
        apt/rechner-archive-keyring.deb) product_of[$path]=rechner-archive-keyring_${version}_all.deb ;;
        apt/rechner-archive-keyring.gpg | apt/rechner.sources) product_of[$path]=keyring/${path#apt/} ;;
        apt/*) ;;
        *) product_of[$path]=site/$path ;;
    esac
done
differs=()
for path in "${!product_of[@]}"; do
    name=${product_of[$path]}
    compared[$name]=1
    if [[ -z ${rebuilt_sum[$name]-} ]]; then
        differs+=("$path (the rebuild made no $name)")
    elif [[ ${sum_of[$path]} != "${rebuilt_sum[$name]}" ]]; then
        differs+=("$path (not the rebuild's $name)")
    fi
done
for name in "${!rebuilt_sum[@]}"; do
    [[ -n ${compared[$name]-} ]] || differs+=("$name (rebuilt, but not in the tree)")
done
((${#differs[@]} == 0)) ||
    fail "products that are not as the rebuild made them: $(printf '%s\n' "${differs[@]}" | sort | head -n 20 | tr '\n' ' ')"
# Each package's .buildinfo names it as it is, and the keyring package's
# checksum beside it is its own.
for path in "$pool"/*"_$version"_*.deb; do
    name=${path##*/}
    buildinfo=$pool/${name%_*.deb}_${name##*_}
    buildinfo=${buildinfo%.deb}.buildinfo
    [[ $name != rechner-archive-keyring_* ]] || buildinfo=$pool/rechner_${version}_all.buildinfo
    named=
    while IFS= read -r line; do
        [[ $line != " ${sum_of[$path]} "*" $name" ]] || named=yes
    done <"$buildinfo"
    [[ -n $named ]] || fail "${buildinfo##*/} does not name $name as it is (sha256 ${sum_of[$path]})"
done
[[ $(<apt/rechner-archive-keyring.deb.sha256) == "${sum_of[apt/rechner-archive-keyring.deb]}  rechner-archive-keyring.deb" ]] ||
    fail "apt/rechner-archive-keyring.deb.sha256 is not the keyring package's checksum"
echo "every product of $version is the rebuild's: ${#product_of[@]} files, $((${#product_of[@]} - $(printf '%s\n' "${product_of[@]}" | grep -c '^site/' || true))) packages and downloads and the site"

# Signed by each key.
sign() {  # how file output
    written+=("$3")
    gpg --batch --yes --quiet "${signers[@]}" --armor "$1" --output "$3" "$2"
}
signed=()
for path in "${to_sign[@]}"; do
    if [[ $path == apt/dists/stable/Release ]]; then
        sign --clearsign "$path" apt/dists/stable/InRelease
        sign --detach-sign "$path" apt/dists/stable/Release.gpg
        signed+=("apt/dists/stable/InRelease" "apt/dists/stable/Release.gpg:$path")
    else
        sign --detach-sign "$path" "$path.asc"
        signed+=("$path.asc:$path")
    fi
done
# download/SHA256SUMS: every file of download/ by its path, the new
# signatures with them.
written+=(download/SHA256SUMS)
(cd download && sha256sum -- */*) >download/SHA256SUMS
sign --detach-sign download/SHA256SUMS download/SHA256SUMS.asc
signed+=("download/SHA256SUMS.asc:download/SHA256SUMS")

# Each signature checked as users check it: gpgv with the published
# keyring, a good signature by each signing key, none bad.
for each in "${signed[@]}"; do
    signature=${each%%:*}
    data=()
    [[ $each != *:* ]] || data=("${each#*:}")
    status=$(gpgv --status-fd 1 --keyring "$keyring" "$signature" "${data[@]}" 2>/dev/null) || true
    good=()
    while read -r prefix kind rest; do
        [[ $prefix == "[GNUPG:]" ]] || continue
        case $kind in
            VALIDSIG) good+=("${rest##* }") ;;
            BADSIG | ERRSIG | REVKEYSIG | EXPKEYSIG | EXPSIG) fail "$signature: gpgv says $kind $rest" ;;
        esac
    done <<<"$status"
    for primary in "${signing_primaries[@]}"; do
        [[ " ${good[*]} " == *" $primary "* ]] ||
            fail "$signature has no good signature by $primary with the published keyring"
    done
done
rm -r .unsigned
finished=yes
echo "signed by ${signing_primaries[*]}, each checked with apt/rechner-archive-keyring.gpg:"
printf '  %s\n' "${signed[@]%%:*}"
