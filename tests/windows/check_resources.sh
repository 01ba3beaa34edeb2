#!/bin/bash
# Reads a Windows program's resources back: the version details that
# Explorer shows, the manifest and the icon.
#
# usage: check_resources.sh PROGRAM WINDRES WRESTOOL ICOTOOL VERSION DESCRIPTION COPYRIGHT COMPANY
set -euo pipefail
program=$1
windres=$2
wrestool=$3
icotool=$4
version=$5
description=$6
copyright=$7
company=$8
name=$(basename "$program" .exe)

# shellcheck source=../hardening/expect.sh
source "$(dirname "$0")/../hardening/expect.sh"

# The version details, as windres writes them back as a resource script.
details=$("$windres" --input-format=coff -i "$program" -O rc | sed -n '/VERSIONINFO/,/^END/p')
echo "$details"
IFS=. read -r major minor patch <<<"$version"
expect "the file version $version" grep -qxF " FILEVERSION $major, $minor, $patch, 0" <<<"$details"
expect "the product version $version" grep -qxF " PRODUCTVERSION $major, $minor, $patch, 0" <<<"$details"
expect "German text, in Unicode" grep -qF 'BLOCK "040704B0"' <<<"$details"
expect "the translation table saying so" grep -qE 'VALUE "Translation", 0x407, 1200$' <<<"$details"
value() { grep -qxF "      VALUE \"$1\", \"$2\"" <<<"$details"; }
expect "CompanyName" value CompanyName "$company"
expect "FileDescription" value FileDescription "$description"
expect "FileVersion" value FileVersion "$version"
expect "InternalName" value InternalName "$name"
expect "LegalCopyright" value LegalCopyright "$copyright"
expect "OriginalFilename" value OriginalFilename "$name.exe"
expect "ProductName" value ProductName "Rechner"
expect "ProductVersion" value ProductVersion "$version"

# The manifest: resource 1 of type 24, which Windows reads at start.
manifest=$("$wrestool" --extract --raw --type=24 --name=1 "$program")
expect "a manifest" test -n "$manifest"
expect "run as the user who starts it" grep -qF '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' <<<"$manifest"
declare -A systems=(
    ["Windows Vista"]=e2011457-1546-43c5-a5fe-008deee3d3f0
    ["Windows 7"]=35138b9a-5d96-4fbd-8e2d-a2440225f93a
    ["Windows 8"]=4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
    ["Windows 8.1"]=1f676c76-80e1-4239-95bb-83d0f6d0da78
    ["Windows 10 and 11"]=8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
for system in "${!systems[@]}"; do
    expect "made for $system" grep -qF "<supportedOS Id=\"{${systems[$system]}}\"/>" <<<"$manifest"
done

# The icon, in every size.
icon=$(mktemp)
trap 'rm -f "$icon"' EXIT
"$wrestool" --extract --type=group_icon "$program" >"$icon"
sizes=$("$icotool" --list "$icon" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | xargs)
echo "icon sizes: $sizes"
expect "an icon of 16, 24, 32, 48 and 256 pixels" test "$sizes" = "16 24 32 48 256"
exit $failed
