#!/bin/bash
# Signs the release tree that make.sh made (build/public/), with each key of
# RECHNER_SIGNING_KEY: apt/dists/stable/InRelease and Release.gpg (of the
# Release that make.sh wrote), download/VERSION/SHA256SUMS.asc of each
# version that make.sh names to sign (this release's), and
# download/SHA256SUMS with SHA256SUMS.asc, every file of download/ by its
# path, which lists those signatures. The files of earlier versions, with
# their own signatures, are never signed again.
#
# It runs nothing but bash, coreutils and GnuPG, so that little runs while
# the secret key is there. Before it signs, it refuses a tree that is not
# what make.sh left (.unsigned/SHA256SUMS: every file and its checksum,
# no file more; .unsigned/sign: the files to sign, none signed yet), and a
# signing key that the tree's published keyring
# (apt/rechner-archive-keyring.gpg) lacks; at the end every new signature
# is checked with gpgv against that keyring, a good one by each key, and
# .unsigned/ goes. A failure leaves the tree as make.sh left it.
#
# usage: sign.sh [FOLDER]   (build/public)
# Environment:
#   RECHNER_SIGNING_KEY   the fingerprints of the keys that sign, separated
#                         by spaces, secret keys in GnuPG's home (GNUPGHOME)
set -euo pipefail
shopt -s inherit_errexit globstar dotglob nullglob
export LC_ALL=C

usage="usage: packaging/release/sign.sh [FOLDER]
  Signs the release tree that make.sh made (build/public) with each key of
  RECHNER_SIGNING_KEY (fingerprints separated by spaces, secret keys in
  GNUPGHOME): InRelease, Release.gpg, this version's SHA256SUMS.asc and
  download/SHA256SUMS with its .asc; checks each with the tree's keyring."
fail() {
    echo "sign: $*" >&2
    exit 1
}
case ${1-} in
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
esac
(($# <= 1)) || { echo "$usage" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(cd "${1:-$root/build/public}" && pwd) || fail "no such folder: ${1:-$root/build/public}"
read -r -a keys <<<"${RECHNER_SIGNING_KEY:-}"
((${#keys[@]})) || fail "set RECHNER_SIGNING_KEY to the fingerprints of the keys that sign (in GNUPGHOME)"
cd "$tree"

# The tree as make.sh left it.
[[ -f .unsigned/SHA256SUMS && -f .unsigned/sign ]] ||
    fail "$tree has no .unsigned/: it is not a tree that make.sh made, or it is signed already"
listed=()
while read -r _ path; do
    listed+=("$path")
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
        download/*/SHA256SUMS)
            [[ $path =~ ^download/[A-Za-z0-9.+~]+/SHA256SUMS$ ]] || fail ".unsigned/sign names $path"
            signatures=("$path.asc")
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
primaries() {  # gpg's --with-colons listing: the primary fingerprint of each key
    local line want=0 fields
    while IFS= read -r line; do
        IFS=: read -r -a fields <<<"$line"
        case ${fields[0]} in
            pub | sec) want=1 ;;
            fpr) ((want)) && echo "${fields[9]}"; want=0 ;;
        esac
    done
}
published=$(gpg --homedir "$scratch" --batch --quiet --with-colons --show-keys "$keyring" | primaries)
signers=()
signing_primaries=()
for key in "${keys[@]}"; do
    primary=$(gpg --batch --with-colons --list-secret-keys -- "$key" 2>/dev/null | primaries) ||
        fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no secret key $key to sign with"
    [[ -n $primary && $primary != *$'\n'* ]] || fail "$key names ${primary:-no secret key}, not one key"
    [[ $'\n'$published$'\n' == *$'\n'$primary$'\n'* ]] ||
        fail "the tree's keyring (apt/rechner-archive-keyring.gpg) lacks the signing key $primary: apt would refuse what it signs"
    signers+=(--local-user "$key")
    signing_primaries+=("$primary")
done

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
