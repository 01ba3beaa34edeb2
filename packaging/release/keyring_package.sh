#!/bin/bash
# Builds the keyring package, rechner-archive-keyring, from the commit that
# the checkout has out (its Debian source, exported as
# packaging/apt/source_package.sh exports it; dpkg-buildpackage -A), as
# make.sh puts it into the release and the release's rebuild builds it
# again to compare: every key of debian/keys/ and, for a release without a
# tag (CI, a rehearsal), the public part of each signing key that the
# folder lacks; its apt entry at the release's address. The same commit,
# keys and address give the same bytes.
#
# Writes into OUTPUT-FOLDER: rechner-archive-keyring_VERSION_all.deb, its
# build's record rechner_VERSION_all.buildinfo, and what the package
# installs that the release gives beside it: rechner-archive-keyring.gpg
# (its keyring) and rechner.sources (its apt entry).
#
# usage: keyring_package.sh OUTPUT-FOLDER
# Environment:
#   RECHNER_PUBLIC_URL    the address that the release is published at
#   RECHNER_SIGNING_KEY   the fingerprints of the keys to add where
#                         debian/keys/ lacks them (separated by spaces;
#                         their public parts in GnuPG's home, GNUPGHOME);
#                         none for a tag
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
fail_prefix=keyring_package.sh
# shellcheck source=../lib.sh
source "$root/packaging/lib.sh"
[[ $# == 1 && $1 != -* ]] || { echo "usage: packaging/release/keyring_package.sh OUTPUT-FOLDER" >&2; exit 2; }
mkdir -p "$1"
output=$(cd "$1" && pwd)
[[ -n ${RECHNER_PUBLIC_URL-} ]] || fail "set RECHNER_PUBLIC_URL to the address that the release is published at"
public_url=${RECHNER_PUBLIC_URL%/}/

work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-keyring.XXXXXX")
trap 'rm -rf "$work"' EXIT
dsc=$("$root/packaging/apt/source_package.sh" "$root" "$work" --keep-tree)
version=$(sed -n 's/^Version: //p' "$dsc")
source_tree=$work/rechner-$version
read -r -a signing_keys <<<"${RECHNER_SIGNING_KEY-}"
for key in "${signing_keys[@]}"; do
    fingerprint=$(gpg --batch --with-colons --list-keys -- "$key" 2>/dev/null | fingerprints | head -n 1) || true
    [[ -n $fingerprint ]] ||
        fail "GnuPG${GNUPGHOME:+ ($GNUPGHOME)} has no key $key (RECHNER_SIGNING_KEY), whose public part the keyring package needs"
    [[ ! -f $source_tree/debian/keys/$fingerprint.asc ]] || continue
    gpg --batch --armor --export --export-options export-minimal -- "$fingerprint" >"$source_tree/debian/keys/$fingerprint.asc"
    echo "added for this release, which has no tag: the signing key $fingerprint"
done
(cd "$source_tree" && RECHNER_APT_URL=${public_url}apt/ dpkg-buildpackage -A -us -uc -d) >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the keyring package could not be built"; }
deb=$work/rechner-archive-keyring_${version}_all.deb
dpkg-deb -x "$deb" "$work/installed"
cp "$deb" "$work/rechner_${version}_all.buildinfo" "$output/"
cp "$work/installed/usr/share/keyrings/rechner-archive-keyring.gpg" "$work/installed/etc/apt/sources.list.d/rechner.sources" "$output/"
mkdir -m 700 "$work/gnupg"
echo "$(basename "$deb"), its keys: $(gpg --homedir "$work/gnupg" --batch --with-colons --show-keys \
    "$output/rechner-archive-keyring.gpg" | fingerprints | tr '\n' ' ')"
