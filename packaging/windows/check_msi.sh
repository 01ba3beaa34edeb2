#!/bin/bash
# The Windows installer under Wine, in a Wine prefix of its own that is made
# anew for every run, as on a computer where the calculators were never
# installed:
#   - the package installs for the user who runs it, without administrator
#     rights: its summary says that it needs no elevation, no property
#     makes it install for all users, and it puts files, shortcuts and
#     registry values only where each user has their own (Wine asks for
#     no rights, so only the package itself can show this);
#   - an older version, made here from the same source, is installed, then
#     this package over it: one entry in the list of installed apps is left,
#     with this version, and the older one is gone;
#   - the installed files are the package's, the Start-menu folder holds the
#     five shortcuts, each pointing to its file, and each installed program
#     gives its result through a pipe;
#   - installing the package again changes nothing, and the older one
#     refuses to install over it;
#   - after uninstalling, no file, folder or registry entry of the product
#     is left in the prefix.
#
# usage: check_msi.sh PACKAGE WORKDIR MSIINFO OLDER_VERSION BUILD_MSI CMAKE -D...
#   CMAKE -D... -P BUILD_MSI builds a package, given -DVERSION and -DOUTPUT,
#   as the build does.
set -euo pipefail
# The programs and their worked examples.
source "$(dirname "$0")/../../tests/examples.sh"
package=$1
work=$2
msiinfo=$3
older_version=$4
build_msi=$5
shift 5

failed=0
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failed=1
    fi
}
same() { [[ $1 == "$2" ]] || { echo "  got:      $1"; echo "  expected: $2"; false; }; }

rm -rf "$work"
mkdir -p "$work"
older=$work/rechner-$older_version-win64.msi
"$@" -DVERSION="$older_version" -DOUTPUT="$older" -P "$build_msi"
product_code() { "$msiinfo" export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
code=$(product_code "$package")
older_code=$(product_code "$older")
version=$("$msiinfo" export "$package" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
upgrade_code=$("$msiinfo" export "$package" Property | tr -d '\r' | sed -n 's/^UpgradeCode\t//p')
echo "$package: version $version, product $code; $older: product $older_code"

# A Wine prefix of the test's own, and so a wineserver of its own, set up as
# the build's (cmake/toolchains/x86_64-w64-mingw32.cmake).
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Ends the wineserver and waits until it has written the registry files.
# (While it lives, Wine's services keep this script's output open, and
# ctest would wait for them.)
stop_wine() { wineserver --kill 2>/dev/null || true; wineserver --wait 2>/dev/null || true; }
trap stop_wine EXIT
wine_run() { wine "$@" </dev/null 2>&1 | tr -d '\r'; }
wineboot --init >/dev/null 2>&1 </dev/null
# Every file and folder of the prefix before anything is installed.
stop_wine
(cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort) >"$work/files-before.txt"

folders=$(wine_run cmd /c 'echo %LOCALAPPDATA%& echo %APPDATA%')
installed=$(winepath -u "$(sed -n 1p <<<"$folders")\\Programs\\Rechner")
installed_windows=$(sed -n 1p <<<"$folders")\\Programs\\Rechner
menu=$(winepath -u "$(sed -n 2p <<<"$folders")\\Microsoft\\Windows\\Start Menu\\Programs\\Rechner")

msiexec() {  # expected status, then msiexec's arguments
    local expected=$1 status=0
    shift
    wine msiexec "$@" /qn /l*v "$work/msiexec.log" </dev/null >/dev/null 2>&1 || status=$?
    # Wine hands on the low byte of a Windows exit status.
    if ((status != expected % 256)); then
        echo "msiexec $* ended with $status, expected $expected; the end of its log:"
        tr -d '\0\r' <"$work/msiexec.log" | tail -n 30
        return 1
    fi
}
# The entry in the list of installed apps, wherever Wine keeps it.
apps_entry() {  # product code
    local root
    for root in HKCU HKLM; do
        if wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" \
            </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p'; then
            return 0
        fi
    done
    return 1
}
entry_value() { sed -n "s/^$2=//p" <<<"$1"; }

echo "=== for the user who installs it, without administrator rights"
table() { "$msiinfo" export "$package" "$1" | tr -d '\r' | tail -n +4; }  # its rows
# The summary's Word Count (msiinfo: "Source"): bit 3 (8) says that the
# package needs no elevation, so Windows asks for no administrator.
word_count=$("$msiinfo" suminfo "$package" | tr -d '\r' | sed -n 's/^Source: \([0-9]*\) .*/\1/p')
no_elevation() { [[ -n $word_count ]] && ((word_count & 8)); }
check "its summary says it needs no elevation (Word Count ${word_count:-missing}, bit 3)" no_elevation
# For the current user alone: ALLUSERS unset or empty, or 2 with
# MSIINSTALLPERUSER 1.
property() { table Property | sed -n "s/^$1\t//p"; }
all_users=$(property ALLUSERS)
per_user=$(property MSIINSTALLPERUSER)
check "ALLUSERS (${all_users:-unset}) and MSIINSTALLPERUSER (${per_user:-unset}) install it for the user alone" \
    test -z "$all_users" -o "$all_users/$per_user" = 2/1
# Every folder is in one of the user's own folders.
own_folders=" LocalAppDataFolder AppDataFolder ProgramMenuFolder StartMenuFolder DesktopFolder StartupFolder "
in_users_folders() {
    local -A parent=()
    local directory up found=0
    while IFS=$'\t' read -r directory up _; do
        parent[$directory]=$up
    done < <(table Directory)
    for directory in "${!parent[@]}"; do
        [[ $directory != TARGETDIR && $own_folders != *" $directory "* ]] || continue
        up=$directory
        while [[ -n ${parent[$up]-} && ${parent[$up]} != TARGETDIR && $own_folders != *" $up "* ]]; do
            up=${parent[$up]}
        done
        if [[ $own_folders != *" $up "* ]]; then
            echo "  $directory is in $up, not in a folder of the user's own"
            found=1
        fi
    done
    ((found == 0))
}
check "every folder it installs into is in one of the user's own (%LOCALAPPDATA%, the Start menu, ...)" in_users_folders
# Every registry value in HKEY_CURRENT_USER (root 1; -1 is it for a
# package for the user alone).
in_users_registry() {
    local entries
    entries=$(table Registry | awk -F '\t' '$2 != 1 && $2 != -1 { print "  " $1 ": root " $2 }')
    [[ -z $entries ]] || { echo "$entries"; false; }
}
check "every registry value it writes is the user's own (HKEY_CURRENT_USER)" in_users_registry

echo "=== the older version $older_version, then this one over it"
check "$older installs" msiexec 0 /i "$older"
older_entry=$(apps_entry "$older_code" || true)
check "$older is listed with its version" same "$(entry_value "$older_entry" DisplayVersion)" "$older_version"
check "$package installs over it" msiexec 0 /i "$package"
check "the older one is no longer listed" same "$(apps_entry "$older_code" || true)" ""
entry=$(apps_entry "$code" || true)
check "listed as Rechner" same "$(entry_value "$entry" DisplayName)" "Rechner"
check "listed with version $version" same "$(entry_value "$entry" DisplayVersion)" "$version"
check "listed with its publisher" same "$(entry_value "$entry" Publisher)" "Die Rechner-Entwickler"

echo "=== what is installed"
files=${package%.msi}.files
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort; }
check "the installed files are the package's" same "$(names "$installed")" "$(names "$files")"
for file in "$files"/*; do
    check "$(basename "$file") has the package's bytes" cmp -s "$file" "$installed/$(basename "$file")"
done
# A shortcut for each program, named as the program with a capital, and
# for the two texts.
declare -A targets=([LIESMICH]=LIESMICH.txt [Lizenz]=LICENSE.txt)
for program in "${programs[@]}"; do
    targets[${program^}]=$program.exe
done
check "the Start-menu folder holds a shortcut for each program and text" same "$(names "$menu")" \
    "$(printf '%s.lnk\n' "${!targets[@]}" | LC_ALL=C sort)"
for shortcut in "${!targets[@]}"; do
    check "$shortcut.lnk points to ${targets[$shortcut]}" \
        grep -qxF "$installed_windows\\${targets[$shortcut]}" <(strings -a "$menu/$shortcut.lnk")
done
result() {  # program, input: the last line it writes, then its exit status
    local output status=0
    output=$(printf '%b' "$2" | wine "$installed/$1.exe" 2>&1) || status=$?
    printf '%s\nexit status %d' "$(tr -d '\r' <<<"$output" | tail -n 1)" "$status"
}
for program in "${programs[@]}"; do
    check "$program runs" same "$(result "$program" "${example_input[$program]}")" \
        "$(printf '%b\nexit status 0' "${example_result[$program]}")"
done

echo "=== installed again, and the older version over it"
# The installed files, and each shortcut with the paths in it (a shortcut
# also holds its target's times, which Wine reads anew when it makes it).
state() {
    (cd "$installed" && md5sum -- *)
    local shortcut
    for shortcut in "$menu"/*; do
        echo "$(basename "$shortcut"): $(strings -a "$shortcut" | grep -F ":\\")"
    done
}
state >"$work/state-installed.txt"
check "$package installs again" msiexec 0 /i "$package"
check "which changes nothing" same "$(state)" "$(cat "$work/state-installed.txt")"
check "$older refuses to install over it" msiexec 1603 /i "$older"
check "which changes nothing either" same "$(state)" "$(cat "$work/state-installed.txt")"
check "and this version is still listed" same "$(entry_value "$(apps_entry "$code" || true)" DisplayVersion)" "$version"

echo "=== uninstalled"
check "$package uninstalls" msiexec 0 /x "$package"
stop_wine
(cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort) >"$work/files-after.txt"
# Wine goes on setting itself up in C:\windows after the prefix is made;
# of that folder only Windows Installer's copies of packages are the
# product's (the folder that holds them, which every Windows has, stays).
product_files() { grep -v -e '^\./windows/' -e '^\./windows$' "$1"; grep '^\./windows/Installer/' "$1"; }
check "every file and folder it made is gone" \
    diff <(product_files "$work/files-before.txt") <(product_files "$work/files-after.txt")
# The registry names the product by its codes, its name and its folders;
# Windows Installer writes the codes also packed (each group reversed).
packed() {  # {GUID}
    local hex=${1//[\{\}-]/}
    local out="" i
    out+=$(rev <<<"${hex:0:8}")$(rev <<<"${hex:8:4}")$(rev <<<"${hex:12:4}")
    for ((i = 16; i < 32; i += 2)); do out+=${hex:i+1:1}${hex:i:1}; done
    echo "$out"
}
# Succeeds when the registry files can be read and none of them names the
# product; otherwise says what names it, or why it could not look.
no_traces() {
    local found status=0
    found=$(grep -i -n -F -e "${code//[\{\}]/}" -e "$(packed "$code")" -e "${upgrade_code//[\{\}]/}" \
        -e "$(packed "$upgrade_code")" -e "${older_code//[\{\}]/}" -e "$(packed "$older_code")" \
        -e Rechner "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg "$WINEPREFIX"/userdef.reg) || status=$?
    case $status in
        1) return 0 ;;
        0) echo "$found"; return 1 ;;
        *) echo "  cannot look: grep ended with status $status"; return 1 ;;
    esac
}
check "no registry entry names the product" no_traces

exit $failed
