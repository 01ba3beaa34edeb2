#!/bin/bash
# Checks that a Debian release installs the package from the apt
# repository with its own apt, and runs it: in a chroot of that release
# (mmdebstrap, this machine's architecture), set up as a user sets it up
# (the repository's key in /etc/apt/keyrings, a deb822 source with
# Signed-By), the release's apt-get installs rechner, and each program runs
# from PATH through a pipe. So the package built against Debian 12 is shown
# to install on Debian 13 too, whose apt checks signatures with sqv.
#
# usage: check_install_on.sh REPOSITORY-FOLDER RELEASE
# (as root, or with subordinate ids for the user: mmdebstrap's unshare
# mode; check_install_on.sh --in-chroot FOLDER is what runs in the chroot)
set -euo pipefail

if [[ $1 == --in-chroot ]]; then
    root=$2
    mkdir -p "$root/srv/rechner" "$root/etc/apt/keyrings" "$root/srv/no-sources"
    cp -r "$RECHNER_REPOSITORY/dists" "$RECHNER_REPOSITORY/pool" "$root/srv/rechner/"
    cp "$RECHNER_REPOSITORY/rechner-archive-keyring.gpg" "$root/etc/apt/keyrings/"
    printf '%s\n' 'Types: deb' 'URIs: file:/srv/rechner' 'Suites: stable' 'Components: main' \
        'Signed-By: /etc/apt/keyrings/rechner-archive-keyring.gpg' \
        >"$root/etc/apt/sources.list.d/rechner.sources"
    # (This source only: the release's own lists are there already.)
    ours=(-o Dir::Etc::SourceList=/etc/apt/sources.list.d/rechner.sources
        -o Dir::Etc::SourceParts=/srv/no-sources -o APT::Get::List-Cleanup=false)
    chroot "$root" apt-get "${ours[@]}" update --error-on=any
    chroot "$root" apt-get "${ours[@]}" install -y rechner
    run() {  # program input expected-last-line
        local last
        last=$(printf '%b' "$2" | chroot "$root" "$1" | tail -n 1)
        if [[ $last != "$(printf '%b' "$3")" ]]; then
            echo "$1 wrote '$last', expected '$3'"
            exit 1
        fi
        echo "$1 from PATH: ok"
    }
    source "$(dirname "$0")/../../tests/examples.sh"
    for program in "${programs[@]}"; do
        run "$program" "${example_input[$program]}" "${example_result[$program]}"
    done
    echo "installed by apt $(chroot "$root" dpkg-query -W -f='${Version}' apt)" \
        "and run on Debian $(cat "$root/etc/debian_version")"
    exit
fi

export RECHNER_REPOSITORY RECHNER_CHECK
RECHNER_REPOSITORY=$(cd "$1" && pwd)
RECHNER_CHECK=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
release=$2
mirror=${RECHNER_DEBIAN_MIRROR:-http://deb.debian.org/debian}
mmdebstrap --quiet --variant=apt --customize-hook='bash "$RECHNER_CHECK" --in-chroot "$1"' \
    "$release" /dev/null "deb $mirror $release main"
