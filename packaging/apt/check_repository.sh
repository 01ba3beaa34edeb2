#!/bin/bash
# Checks the apt repository (packaging/apt/build.sh) as apt sees it, on
# this machine, as root, the way a user sets it up: its key in
# /etc/apt/keyrings, a deb822 source in /etc/apt/sources.list.d with
# Signed-By, then apt-get. (apt-get reads only that source here, so that
# the test neither depends on the machine's other sources nor upgrades
# anything else; the repository is a copy in a folder of its own.)
#
#   - a repository whose InRelease, or (without InRelease) whose Release,
#     was changed by one byte, whose Packages file was changed, or that
#     another key signed, is refused: apt-get update --error-on=any fails,
#     apt offers no rechner, and installing it fails;
#   - apt-get install rechner installs it; each program runs from PATH,
#     man finds the English and the German manual pages;
#   - a newer version signed by another key is not offered: apt keeps the
#     lists it had (plain apt-get update only warns about it);
#   - a newer version built here from the same source and published into
#     the repository is taken by apt-get upgrade;
#   - apt-get purge rechner leaves none of the package's files behind;
#   - apt's configuration and lists are as before when the test ends,
#     whether it passed or not.
#
# usage: check_repository.sh REPOSITORY-FOLDER
# (the repository with its reprepro/ folder; the newer version is built
# from its source package.) RECHNER_SIGNING_KEY and GNUPGHOME as for
# packaging/apt/build.sh, which the newer version is signed with. Needs the
# package's build dependencies, for the newer version.
set -euo pipefail
# The programs and their worked examples.
source "$(dirname "$0")/../../tests/examples.sh"
repository=$(cd "$1" && pwd)
[[ $(id -u) == 0 ]] || { echo "check_repository.sh must run as root"; exit 1; }
[[ -n ${RECHNER_SIGNING_KEY:-} ]] || { echo "RECHNER_SIGNING_KEY is not set"; exit 1; }

export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
suite=stable
keyring=/etc/apt/keyrings/rechner-archive-keyring.gpg
sources=/etc/apt/sources.list.d/rechner.sources
lists=/var/lib/apt/lists
if dpkg-query -W rechner >/dev/null 2>&1 || [[ -e $keyring || -e $sources ]]; then
    echo "rechner, its key or its source is on this machine already; the test leaves it alone"
    exit 1
fi

# apt's configuration and lists, to compare with at the end.
apt_configuration() {
    (cd /etc/apt && find . -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
configuration_before=$(apt_configuration)
lists_before=$(ls "$lists")
# The lists that apt made for the source under test.
forget_lists() {
    local name
    comm -13 <(echo "$lists_before") <(ls "$lists") |
        while read -r name; do rm -rf "${lists:?}/$name"; done
}

# A folder that apt's unprivileged download user can read.
scratch=$(mktemp -d /tmp/rechner-apt-test.XXXXXX)
chmod 755 "$scratch"
restore() {
    status=$?
    if dpkg-query -W rechner >/dev/null 2>&1; then
        apt-get purge -y -q rechner >/dev/null
    fi
    rm -f "$keyring" "$sources"
    forget_lists
    gpgconf --homedir "$scratch/other-gnupg" --kill gpg-agent 2>/dev/null || true
    rm -rf "$scratch"
    if [[ $(apt_configuration) != "$configuration_before" || $(ls "$lists") != "$lists_before" ]]; then
        echo "FAILED: apt's configuration or lists are not as before:"
        diff <(echo "$configuration_before"; echo "$lists_before") <(apt_configuration; ls "$lists") || true
        status=1
    else
        echo "apt's configuration and lists are as before"
    fi
    exit $status
}
trap restore EXIT

mkdir -m 755 "$scratch/repository" "$scratch/no-sources"
no_sources=$scratch/no-sources
apt_ours=(-q -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts="$no_sources"
    -o APT::Get::List-Cleanup=false)

failed=0
fail() {
    echo "FAILED: $*"
    failed=$((failed + 1))
}

# The repository in the state under test: a fresh copy of the one built.
published=$scratch/repository
fresh_repository() {
    rm -rf "$published"
    mkdir -m 755 "$published"
    cp -a "$repository/dists" "$repository/pool" "$repository/reprepro" "$published/"
    chmod -R a+rX "$published"
}
candidate() {
    apt-cache "${apt_ours[@]}" policy rechner | sed -n 's/^ *Candidate: //p'
}

install -m 644 "$repository/rechner-archive-keyring.gpg" "$keyring"
cat >"$sources" <<EOF
Types: deb
URIs: file:$published
Suites: $suite
Components: main
Signed-By: $keyring
EOF
echo "--- $sources"
cat "$sources"

# Another key, for the repositories that someone else signed.
other_gnupg=$scratch/other-gnupg
mkdir -m 700 "$other_gnupg"
gpg --homedir "$other_gnupg" --batch --quiet --passphrase '' \
    --quick-gen-key 'Jemand anderes <jemand@rechner.invalid>' ed25519 sign never 2>/dev/null
sign_with_other_key() {
    local dists=$published/dists/$suite
    gpg --homedir "$other_gnupg" --batch --yes --quiet --clearsign -o "$dists/InRelease" "$dists/Release"
    gpg --homedir "$other_gnupg" --batch --yes --quiet --armor --detach-sign \
        -o "$dists/Release.gpg" "$dists/Release"
}
change_one_byte() {  # file: "Rechner" becomes "Rechnex" once
    sed -i '0,/Rechner/s//Rechnex/' "$1"
}

echo "=== refused: a changed or foreign signature, a changed index"
refused() {  # description
    local output was=$failed
    if output=$(apt-get "${apt_ours[@]}" update --error-on=any 2>&1); then
        fail "$1: apt-get update --error-on=any succeeded"
    fi
    grep -E '^(E|W): ' <<<"$output" | head -n 3
    if [[ -n $(candidate) && $(candidate) != "(none)" ]]; then
        fail "$1: apt offers rechner $(candidate)"
    fi
    if apt-get "${apt_ours[@]}" install -y rechner >/dev/null 2>&1 ||
        dpkg-query -W rechner >/dev/null 2>&1; then
        fail "$1: rechner was installed"
    fi
    if ((failed == was)); then
        echo "refused: $1"
    fi
}
packages=$published/dists/$suite/main/binary-$(dpkg --print-architecture)/Packages
cases=("InRelease changed by one byte" "Release changed by one byte, no InRelease"
    "Packages changed by one byte" "signed by another key")
for case in "${cases[@]}"; do
    fresh_repository
    forget_lists
    case $case in
        InRelease*) change_one_byte "$published/dists/$suite/InRelease" ;;
        Release*)
            rm "$published/dists/$suite/InRelease"
            change_one_byte "$published/dists/$suite/Release"
            ;;
        Packages*)
            change_one_byte "$packages"
            gzip -9 -n -c "$packages" >"$packages.gz"
            ;;
        signed*) sign_with_other_key ;;
    esac
    refused "$case"
done

echo "=== apt-get install rechner"
fresh_repository
forget_lists
apt-get "${apt_ours[@]}" update --error-on=any
version=$(candidate)
apt-cache "${apt_ours[@]}" policy rechner
apt-get "${apt_ours[@]}" install -y rechner
installed=$(dpkg-query -W -f='${Version}' rechner)
[[ $installed == "$version" ]] || fail "installed $installed, not $version"
run() {  # program input expected-last-line
    local last
    last=$(printf '%b' "$2" | "$1" | tail -n 1)
    if [[ $(command -v "$1") != /usr/bin/$1 ]]; then
        fail "$1 runs from $(command -v "$1"), not /usr/bin/$1"
    elif [[ $last != "$(printf '%b' "$3")" ]]; then
        fail "$1 wrote '$last', expected '$3'"
    else
        echo "$1 from PATH: ok"
    fi
}
for program in "${programs[@]}"; do
    run "$program" "${example_input[$program]}" "${example_result[$program]}"
done
for program in "${programs[@]}"; do
    for language in en de; do
        folder=/usr/share/man/man1
        [[ $language == en ]] || folder=/usr/share/man/$language/man1
        found=$(man -w -L "$language" "$program")
        if [[ $found == "$folder/$program.1.gz" ]]; then
            echo "man -L $language $program: $found"
        else
            fail "man -L $language $program found '$found', not $folder/$program.1.gz"
        fi
    done
done

# The newer version, built from the same source: a changelog entry more.
newer=$version+1
mkdir "$scratch/newer"
dpkg-source --no-check -x "$repository/pool/main/r/rechner/rechner_$version.dsc" "$scratch/newer/rechner" >/dev/null
(
    cd "$scratch/newer/rechner"
    { printf 'rechner (%s) unstable; urgency=medium\n\n  * A newer version, to test upgrading.\n\n' "$newer"
        printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -S Maintainer)" "$(date -R)"
        cat debian/changelog; } >debian/changelog.new
    mv debian/changelog.new debian/changelog
    DEB_BUILD_OPTIONS="nocheck parallel=2" dpkg-buildpackage -b -Pnocheck --no-sign >../build.log 2>&1 ||
        { tail -n 40 ../build.log; exit 1; }
)
newer_deb=$scratch/newer/rechner_${newer}_$(dpkg --print-architecture).deb

echo "=== not offered: a newer version signed by another key"
reprepro --silent --basedir "$published/reprepro" --outdir "$published" includedeb "$suite" "$newer_deb"
sign_with_other_key
if apt-get "${apt_ours[@]}" update --error-on=any >/dev/null 2>&1; then
    fail "apt-get update --error-on=any took the repository that another key signed"
fi
apt-get "${apt_ours[@]}" update 2>&1 | grep -E '^(E|W): ' | head -n 3 || true
[[ $(candidate) == "$version" ]] || fail "apt offers rechner $(candidate) after another key signed"
apt-get "${apt_ours[@]}" upgrade -y >/dev/null
[[ $(dpkg-query -W -f='${Version}' rechner) == "$version" ]] || fail "apt-get upgrade took the foreign version"
echo "still offered: $(candidate), as installed"

echo "=== apt-get upgrade takes the newer version"
fresh_repository
reprepro --silent --basedir "$published/reprepro" --outdir "$published" includedeb "$suite" "$newer_deb"
apt-get "${apt_ours[@]}" update --error-on=any
apt-get "${apt_ours[@]}" upgrade -y
installed=$(dpkg-query -W -f='${Version}' rechner)
[[ $installed == "$newer" ]] || fail "after apt-get upgrade rechner is $installed, not $newer"
echo "upgraded: $version to $installed"
program=${programs[0]}
run "$program" "${example_input[$program]}" "${example_result[$program]}"

echo "=== apt-get purge rechner leaves nothing behind"
mapfile -t owned < <(dpkg -L rechner | grep -vx '/\.')
apt-get "${apt_ours[@]}" purge -y rechner
status=$(dpkg-query -W -f='${Status}' rechner 2>/dev/null || true)
[[ -z $status || $status == *" not-installed" ]] || fail "dpkg says of rechner: $status"
left=0
for path in "${owned[@]}"; do
    # A folder that another package owns stays, of course.
    if [[ -e $path || -L $path ]] && ! { [[ -d $path ]] && dpkg -S "$path" >/dev/null 2>&1; }; then
        fail "left behind: $path"
        left=$((left + 1))
    fi
done
echo "the package's ${#owned[@]} files and folders: $left left behind"

exit $((failed > 0))
