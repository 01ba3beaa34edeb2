#!/bin/bash
# Builds the Debian source package and the binary package of this machine's
# architecture through debian/, as dpkg-buildpackage does, into a folder:
# rechner_<version>.dsc and .tar.xz, rechner_<version>_<arch>.deb, and the
# .buildinfo and .changes files. dh_auto_test runs every test against the
# programs built (unless DEB_BUILD_OPTIONS holds nocheck).
#
# The sources are taken from a copy of the checkout, named as Debian names
# it (rechner-<version>), without build folders, with the permissions of a
# clean checkout (umask 022) and with every file's time set to the
# changelog's: so the source package has the same bytes whatever umask,
# folder or time the checkout was made with.
#
# usage: build.sh SOURCE-FOLDER OUTPUT-FOLDER [dpkg-buildpackage option...]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
shift 2

changelog=$source_dir/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
copy=$output/rechner-$version

rm -rf "$copy"
mkdir "$copy"
tar -C "$source_dir" --exclude=./build --exclude='./obj-*' --exclude=node_modules --exclude-vcs \
    -cf - . | tar -C "$copy" -xf -
chmod -R u+rw,go=rX "$copy"
find "$copy" -exec touch -h -d "@$epoch" {} +

cd "$copy"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=2"
dpkg-buildpackage --no-sign "$@"
