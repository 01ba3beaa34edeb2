#!/bin/bash
# Checks that the armhf package refuses to install on an ARMv6 processor
# (a Raspberry Pi 1 or Zero, whose Raspberry Pi OS calls itself armhf but
# cannot run ARMv7 code), as a user meets it: dpkg stops with a message
# that names the armel tarball and the project page, and nothing of the
# package is left behind. On ARMv7 and later it installs, and the armel
# package installs on ARMv6.
#
# In a throwaway Debian 12 system (mmdebstrap in a user namespace, from
# the apt build's chroot tarball), dpkg installs the built packages
# (dpkg --force-architecture --force-depends -i, as they are for another
# architecture than the system's) while a uname earlier on PATH
# (/usr/local/sbin/uname) reports the processor of each case:
#
#   package  uname -m   expected
#   armhf    armv6l     refused: dpkg fails, the message names
#                       rechner-VERSION-linux-armel.tar.gz and the
#                       package's Homepage (and is the one that
#                       doc/install.md shows), the package is not
#                       installed and none of its files or dpkg's files
#                       of it is there
#   armhf    armv5tel   refused, as armv6l
#   armhf    armv7l     installed (then purged, leaving nothing)
#   armhf    armv8l     installed (a 32-bit system on a 64-bit kernel)
#   armhf    aarch64    installed (the same, as most kernels report it)
#   armel    armv6l     installed
#
# and an upgrade: the armhf package installed on armv7l and then installed
# again on armv6l is refused, and the installed one stays as it was.
#
# Nothing is installed on this machine.
#
# usage: check_armv6.sh BUILD-APT-FOLDER   (build/apt: packages/ and chroots/)
# Needs: mmdebstrap, uidmap, zstd; subordinate ids for the user who runs
# it, or root (with_subids.sh).
# (dpkg-query's formats, ${Status}, are not the shell's.)
# shellcheck disable=SC2016
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail_prefix=FAILED
# shellcheck source=../lib.sh
source "$here/../lib.sh"

if [[ ${1-} == --in-system ]]; then
    # In the throwaway system: mmdebstrap's customize hook, with the
    # system's folder. Runs as its root, in the user namespace.
    system=$2
    inside() {
        chroot "$system" env -u TMPDIR LC_ALL=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    }
    echo "--- Debian $(cat "$system/etc/debian_version"), dpkg $(inside dpkg-query -W -f='${Version}' dpkg)"
    # uname, reporting the machine that RECHNER_MACHINE names.
    cat >"$system/usr/local/sbin/uname" <<'EOF'
#!/bin/sh
if [ "$*" = -m ]; then
    echo "$RECHNER_MACHINE"
else
    exec /bin/uname "$@"
fi
EOF
    chmod 755 "$system/usr/local/sbin/uname"
    declare -A deb
    for architecture in armhf armel; do
        deb[$architecture]=/tmp/rechner_$architecture.deb
        built=CHECK_DEB_$architecture
        cp "${!built}" "$system${deb[$architecture]}"
    done
    # The package's paths (the same in both), with ./ left off.
    mapfile -t paths < <(dpkg-deb --fsys-tarfile "$system${deb[armhf]}" | tar -t | sed 's|^\./|/|; s|/$||' | grep -vx '/\?')
    ((${#paths[@]} > 0)) || fail "the armhf package holds no files"

    status() { inside dpkg-query -W -f='${Status}' rechner 2>/dev/null || true; }
    existing() {  # the package's paths that are there, and dpkg's files of it
        local path
        for path in "${paths[@]}"; do
            [[ ! -e $system$path && ! -L $system$path ]] || echo "$path"
        done
        (cd "$system" && find var/lib/dpkg/info -name 'rechner.*' -printf '/%p\n')
    }
    # Nothing of the package is there but what was there before it.
    nothing_left() {  # what the case is, what existing() said before
        local left
        left=$(comm -13 <(sort <<<"$2") <(existing | sort))
        [[ -z $left ]] || fail "$1: left behind: $(tr '\n' ' ' <<<"$left")"
    }
    not_installed() {  # what the case is
        local now
        now=$(status)
        [[ -z $now || $now == *" not-installed" ]] || fail "$1: dpkg says the package is '$now'"
    }
    install() {  # architecture machine: dpkg -i's output; fails as dpkg does
        inside env RECHNER_MACHINE="$2" dpkg --force-architecture --force-depends -i "${deb[$1]}" 2>&1
    }
    echo "rechner $(dpkg-deb -f "$system${deb[armhf]}" Version) (armhf), $(dpkg-deb -f "$system${deb[armel]}" Version) (armel)"
    homepage=$(dpkg-deb -f "$system${deb[armhf]}" Homepage)
    [[ -n $homepage ]] || fail "the armhf package has no Homepage"
    armel_tarball=rechner-VERSION-linux-armel.tar.gz
    # Refused: the message, and dpkg's failure.
    refused_as_said() {  # what the case is, dpkg's output
        [[ $2 == *"$armel_tarball"* && $2 == *"$homepage"* ]] ||
            fail "$1: dpkg's output does not name $armel_tarball and $homepage: $2"
        grep -q 'pre-installation script subprocess returned error exit status' <<<"$2" ||
            fail "$1: dpkg did not fail in the pre-installation script: $2"
    }

    # The installation guide shows the message as a Pi 1 or Zero shows it.
    shown_in_guide() {  # dpkg's output
        local message shown
        message=$(sed -n '/^rechner: not installed/,/^dpkg: error/p' <<<"$1" | sed '$d')
        shown=$(sed -n '/^## Raspberry Pi$/,/^## /p' "$root/doc/install.md" | sed -n '/^```text$/,/^```$/p' | sed '1d;$d')
        [[ -n $message && $message == "$shown" ]] ||
            fail "doc/install.md (Raspberry Pi) shows the message as:"$'\n'"$shown"$'\n'"but dpkg writes:"$'\n'"$message"
    }

    cases=(
        # package  uname -m  expected
        "armhf armv6l refused"     # Raspberry Pi 1, Zero
        "armhf armv5tel refused"   # older ARM boards
        "armhf armv7l installed"   # Raspberry Pi 2 v1.1; Pi 2 v1.2 and later, 32-bit kernel
        "armhf armv8l installed"   # a 32-bit system on a 64-bit kernel (linux32)
        "armhf aarch64 installed"  # the same, as most such kernels report it
        "armel armv6l installed"   # armel runs on ARMv5 and later
    )
    for case in "${cases[@]}"; do
        read -r architecture machine expected <<<"$case"
        what="$architecture on $machine"
        [[ $(inside env RECHNER_MACHINE="$machine" uname -m) == "$machine" ]] ||
            fail "$what: the system's uname -m does not report $machine"
        before=$(existing)
        case $expected in
            refused)
                if output=$(install "$architecture" "$machine"); then
                    fail "$what: dpkg installed it: $output"
                fi
                refused_as_said "$what" "$output"
                not_installed "$what"
                nothing_left "$what" "$before"
                if [[ $machine == armv6l ]]; then
                    shown_in_guide "$output"
                fi
                echo "$what: refused, dpkg-query: '$(status)', nothing left; dpkg said:"
                echo "    ${output//$'\n'/$'\n'    }"
                ;;
            installed)
                output=$(install "$architecture" "$machine") || fail "$what: dpkg -i failed: $output"
                [[ $(status) == "install ok installed" ]] || fail "$what: dpkg says the package is '$(status)'"
                [[ $output != *"$armel_tarball"* ]] || fail "$what: installed, but with the refusal: $output"
                inside dpkg --purge rechner >/dev/null
                not_installed "$what, purged"
                nothing_left "$what, purged" "$before"
                echo "$what: installed, then purged, nothing left"
                ;;
        esac
    done

    # An upgrade (here the same version again) on ARMv6 is refused too,
    # and what is installed stays.
    before=$(existing)
    install armhf armv7l >/dev/null || fail "armhf on armv7l: dpkg -i failed"
    installed=$(existing)
    if output=$(install armhf armv6l); then
        fail "armhf upgraded on armv6l: dpkg took it: $output"
    fi
    refused_as_said "armhf upgraded on armv6l" "$output"
    [[ $(status) == "install ok installed" ]] ||
        fail "armhf upgraded on armv6l: refused, but dpkg says the installed package is '$(status)'"
    [[ $(existing) == "$installed" ]] || fail "armhf upgraded on armv6l: the installed files changed"
    inside dpkg --purge rechner >/dev/null
    nothing_left "armhf upgraded on armv6l, purged" "$before"
    echo "armhf on armv7l, then upgraded on armv6l: refused, the installed package stays"
    exit 0
fi

usage="usage: packaging/apt/check_armv6.sh BUILD-APT-FOLDER
  Installs the armhf and armel packages of BUILD-APT-FOLDER/packages in a
  throwaway Debian 12 system (from BUILD-APT-FOLDER/chroots) under a uname
  that reports an ARMv5, ARMv6, ARMv7 or ARMv8 processor: the armhf
  package must refuse ARMv6 and older, saying what runs there."
case ${1-} in
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
esac
(($# == 1)) || { echo "$usage" >&2; exit 2; }
apt_folder=$(cd "$1" && pwd)
for tool in mmdebstrap newuidmap zstd; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian: mmdebstrap uidmap zstd)"
done
# The packages, to the hook by name (their paths may hold white space):
# each architecture's newest (an earlier build's older versions stay in
# packages/).
for architecture in armhf armel; do
    newest=""
    for deb in "$apt_folder"/packages/rechner_*_"$architecture".deb; do
        [[ -f $deb ]] || fail "$apt_folder/packages has no rechner_*_$architecture.deb"
        if [[ -z $newest ]] || dpkg --compare-versions "$(dpkg-deb -f "$deb" Version)" gt \
            "$(dpkg-deb -f "$newest" Version)"; then
            newest=$deb
        fi
    done
    export "CHECK_DEB_$architecture=$newest"
done
tarball=$apt_folder/chroots/bookworm-$(dpkg --print-architecture).tar.zst
[[ -f $tarball ]] || fail "no Debian 12 system: $tarball (made by packaging/apt/build.sh)"
# (zstd reads no symbolic link.)
tarball=$(readlink -f "$tarball")

in_debian_system "$tarball" bookworm --customize-hook="bash $(printf '%q' "$here/check_armv6.sh") --in-system \"\$1\"" ||
    fail "the armhf package on ARMv6"
echo "the armhf package refuses ARMv6 and older, and installs on ARMv7 and later: every check passed"
