#!/bin/bash
# Makes the Debian source package (format 3.0 (native)) from the commit
# that a checkout has out, never from its work tree: what is not committed,
# build folders and anything else untracked stay out. The files are those
# of `git archive HEAD` but for the tooling that builds the Debian
# packages, checks and publishes the project (left_out), which building
# the package from its source package needs none of: a change to it alone
# leaves the source package, and so every Debian package, the same. (Left
# out here, not by export-ignore in a .gitattributes: the code host's
# archive of a commit, which is what its checkout gives a job that has no
# git yet, would leave them out too, and the jobs run that tooling.) In a
# folder named as Debian names it (rechner-<version>), with the
# permissions of a clean checkout (rw-r--r--, rwxr-xr-x) and every time set
# to that of debian/changelog's newest entry, so that the source package
# has the same bytes wherever, whenever and by whomever it is made.
#
# usage: source_package.sh SOURCE-FOLDER OUTPUT-FOLDER [--keep-tree]
# Writes OUTPUT-FOLDER/rechner_<version>.dsc and .tar.xz, and prints the
# path of the .dsc. With --keep-tree the exported folder stays as
# OUTPUT-FOLDER/rechner-<version> (to build the binary package in it).
set -euo pipefail
# shellcheck source=../lib.sh
source "$(dirname "$0")/../lib.sh"
[[ $# -eq 2 || ($# -eq 3 && $3 == --keep-tree) ]] ||
    fail "usage: source_package.sh SOURCE-FOLDER OUTPUT-FOLDER [--keep-tree]"
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)

# (The checkout may belong to another user, as in a build that runs as
# someone else: it is only read.)
git=(git -c safe.directory='*' -C "$source_dir")
"${git[@]}" rev-parse --verify -q HEAD >/dev/null || fail "$source_dir is not a git checkout with a commit"

tree=$(mktemp -d "$output/export.XXXXXX")
trap 'rm -rf "$tree"' EXIT
left_out=(.ci .github packaging/apt packaging/release packaging/check_reproducible.sh packaging/lib.sh
    packaging/rebuild.sh packaging/version.sh)
"${git[@]}" -c tar.umask=0022 archive --format=tar HEAD -- . "${left_out[@]/#/:(exclude)}" |
    tar -C "$tree" --no-same-owner -xf -
changelog=$tree/debian/changelog
name=$(dpkg-parsechangelog -l "$changelog" -S Source)
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
chmod -R u+rw,go=rX "$tree"
find "$tree" -exec touch -h -d "@$epoch" {} +

folder=$output/$name-$version
rm -rf "$folder" "$output/${name}_$version.dsc" "$output/${name}_$version.tar.xz"
mv "$tree" "$folder"
touch -h -d "@$epoch" "$folder"
# dpkg-source leaves out a list of its own (.gitignore, editors' backups)
# unless it is given another: debian/files, which git never holds.
(cd "$output" && SOURCE_DATE_EPOCH=$epoch dpkg-source --tar-ignore=debian/files \
    --build "$name-$version" >/dev/null)
if [[ ${3-} != --keep-tree ]]; then
    rm -rf "$folder"
fi
echo "$output/${name}_$version.dsc"
