#!/bin/bash
# Takes what earlier stages kept for later ones into this checkout: each
# named stage's products-STAGE.tar, as CI's jobs pack it (what `.ci/run
# --products STAGE` lists), from FOLDER/products-STAGE/, the folder that
# download-artifact gives the artifact products-STAGE. (With one stage
# named, from FOLDER itself as well: download-artifact puts a single
# artifact's files straight there.) A tar anywhere else is not taken.
#
# A job packs its tar after its stage, with the checkout's own scripts,
# which the stage's code can change (some stages run third-party npm
# packages): so a tar is taken only as far as this checkout's own
# definition of its stage goes. Every tar is checked before any is
# unpacked, and a refusal (which names the stage, the path and why)
# unpacks nothing. Each member must be a file or a folder (no link of
# either kind) with a name under build/ (not absolute, no "..", "." or
# empty part). A file must be among what this checkout declares for its
# stage (`.ci/run --declared STAGE`: paths and patterns, whose * matches
# within one part of a name, never across a "/"; each covers what is
# under it, so a declared folder covers its files), a folder one on the
# way to that or under it. No file may be in two tars, nor be a folder
# in another (folders on the way, such as build/, may be in several). So
# nothing of a tar lands on the checkout's own files, its scripts among
# them, nor on another stage's products.
#
# usage: .ci/take_products.sh FOLDER STAGE...
set -euo pipefail
if (($# < 2)); then
    echo "usage: .ci/take_products.sh FOLDER STAGE..." >&2
    exit 2
fi
folder=$(cd "$1" && pwd)
shift
cd "$(dirname "$0")/.."

refuse() {  # stage path why
    echo "::error::$1: $2: $3; nothing was unpacked" >&2
    exit 1
}

# Whether the stage's declarations cover the path, part by part (a * of
# a declaration matches within a part): the path is one of them or under
# one, or, for a folder, on the way to one.
declares() {  # path file|folder
    local declaration i
    local -a have want
    IFS=/ read -r -a have <<<"$1"
    for declaration in "${declarations[@]}"; do
        [[ -n $declaration ]] || continue  # (an empty one would cover all)
        IFS=/ read -r -a want <<<"$declaration"
        for ((i = 0; i < ${#have[@]} && i < ${#want[@]}; i++)); do
            # shellcheck disable=SC2053 # (a declaration's part is a pattern)
            [[ ${have[i]} == ${want[i]} ]] || continue 2
        done
        if ((${#have[@]} >= ${#want[@]})) || [[ $2 == folder ]]; then
            return 0
        fi
    done
    return 1
}

# Which stage's tar has a path as a file (file_in), and which as a folder,
# its own member or one on the way to one (folder_in): the first stage's.
# A file of one stage's tar may be in no other tar at all.
declare -A file_in=() folder_in=()
hold() {  # path file|folder
    local others=${file_in[$1]-} other
    [[ $2 == folder ]] || others+=" ${folder_in[$1]-}"
    for other in $others; do
        [[ $other != "$stage" ]] || continue
        [[ $1 != "$path" ]] || refuse "$stage" "$name" "in the tar of $other as well"
        refuse "$stage" "$name" "its folder $1 is a file in the tar of $other"
    done
    if [[ $2 == file ]]; then
        file_in[$1]=${file_in[$1]:-$stage}
    else
        folder_in[$1]=${folder_in[$1]:-$stage}
    fi
}

declare -A named=()
for stage; do
    [[ -z ${named[$stage]-} ]] || refuse "$stage" "$*" "named twice"
    named[$stage]=1
done
tars=()
for stage; do
    declared=$(bash .ci/run --declared "$stage" 2>/dev/null) ||
        refuse "$stage" ".ci/run --declared $stage" "failed (not a stage of this checkout?)"
    mapfile -t declarations <<<"$declared"

    # Its tar, in its artifact's folder (with one stage, in FOLDER itself).
    places=("products-$stage/products-$stage.tar")
    (($# > 1)) || places+=("products-$stage.tar")
    found=()
    for place in "${places[@]}"; do
        [[ ! -f $folder/$place ]] || found+=("$place")
    done
    ((${#found[@]})) ||
        refuse "$stage" "${places[0]}" "not in $folder${places[1]:+ (nor is ${places[1]})}: no artifact products-$stage"
    ((${#found[@]} == 1)) || refuse "$stage" "${found[*]}" "both in $folder: which is the artifact's?"
    place=${found[0]}
    tars+=("$folder/$place")

    # Its members, each once in each listing (tar escapes a line feed in
    # a name): the names, and the kinds (the first letter of each line).
    if ! listing=$(tar -tf "$folder/$place" 2>/dev/null) || ! long=$(tar -tvf "$folder/$place" 2>/dev/null); then
        refuse "$stage" "$place" "not a tar that tar can read"
    fi
    mapfile -t names < <(printf '%s' "$listing")
    mapfile -t kinds < <(printf '%s' "$long")
    ((${#names[@]} == ${#kinds[@]})) || refuse "$stage" "$place" "tar lists its members unevenly"
    for i in "${!names[@]}"; do
        name=${names[i]}
        case ${kinds[i]:0:1} in
            -) kind="file" ;;
            d) kind="folder" ;;
            l) refuse "$stage" "$name" "a symbolic link" ;;
            h) refuse "$stage" "$name" "a hard link" ;;
            *) refuse "$stage" "$name" "neither a file nor a folder (${kinds[i]:0:1})" ;;
        esac
        [[ $name != /* ]] || refuse "$stage" "$name" "an absolute name"
        # (A name that ends in "/" is a folder's, whatever its kind says.)
        path=${name%/}
        [[ $path == "$name" ]] || kind="folder"
        IFS=/ read -r -a parts <<<"$path"
        for part in "${parts[@]}"; do
            [[ -n $part && $part != . && $part != .. ]] || refuse "$stage" "$name" 'a name with a "..", "." or empty part'
        done
        [[ ${parts[0]-} == build ]] || refuse "$stage" "$name" "outside build/"
        if ! declares "$path" "$kind"; then
            if [[ $kind == file ]]; then
                refuse "$stage" "$name" "not among what this checkout's $stage stage leaves (.ci/run --declared $stage)"
            fi
            refuse "$stage" "$name" "a folder neither on the way to nor under what this checkout's $stage stage leaves (.ci/run --declared $stage)"
        fi
        way=""
        for part in "${parts[@]:0:${#parts[@]}-1}"; do
            way+=${way:+/}$part
            hold "$way" folder
        done
        hold "$path" "$kind"
    done
done
for products in "${tars[@]}"; do
    tar -xf "$products" --no-same-owner
done
