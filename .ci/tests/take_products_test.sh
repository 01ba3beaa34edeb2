#!/bin/bash
# Tests of .ci/take_products.sh, in a checkout of its own, with the real
# stages' declarations: each case names the tars of the artifacts' folder,
# the stages taken, and either the files that land, or the stage and the
# path that a refusal names (after which the checkout is as it was: no
# tar was unpacked). It takes seconds, and changes nothing outside its
# folder (in TMPDIR).
#
# usage: .ci/tests/take_products_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-products-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
found() {  # case what
    echo "FOUND: $1: $2"
    failures=$((failures + 1))
}

# The checkout: the script, and what .ci/run reads for a stage's
# declarations (lib.sh sources cmake/architectures.sh and
# tests/examples.sh, which reads cmake/programs.txt and tests/cases;
# NEWS.md gives the version). No two stages declare one path: here
# reproducible declares web's site as well, so that two tars may hold it.
pristine=$work/pristine
mkdir -p "$pristine/.ci" "$pristine/tests" "$work/tmp"
cp -r .ci/run .ci/lib.sh .ci/stages .ci/take_products.sh "$pristine/.ci/"
cp -r cmake NEWS.md "$pristine/"
cp -r tests/examples.sh tests/cases "$pristine/tests/"
echo 'products+=(build/wasm/site)' >>"$pristine/.ci/stages/reproducible.sh"
checkout=$work/checkout
artifacts=$work/artifacts

# A tar at PLACE in the artifacts' folder, of these members in order:
# NAME a file, NAME/ a folder, NAME@TARGET a symbolic link, NAME=OTHER a
# hard link to the earlier member OTHER. (Made of files 1, 2, ..., renamed
# as they go in; -P keeps an absolute name, and a "..".)
pack() {  # place member...
    local place=$1 made=$work/made i=0 member
    local -a files=() renames=()
    local -A number=()
    shift
    rm -rf "$made"
    mkdir -p "$made" "$(dirname "$artifacts/$place")"
    for member in "$@"; do
        i=$((i + 1))
        case $member in
            *@*) ln -s "${member#*@}" "$made/$i" && member=${member%%@*} ;;
            *=*) ln "$made/${number[${member#*=}]}" "$made/$i" && member=${member%%=*} ;;
            */) mkdir "$made/$i" ;;
            *) echo "$member" >"$made/$i" ;;
        esac
        number[$member]=$i
        files+=("$i")
        renames+=(--transform "s,^$i\$,${member%/},")
    done
    tar -cf "$artifacts/$place" -C "$made" -P --no-recursion "${renames[@]}" "${files[@]}"
}

# case|its tars, each PLACE:MEMBER,...|the stages taken|what comes of it:
# lands FILE... (every file under build/ then, sorted), or refused STAGE
# PATH (a refusal that names both)
lint="products-lint/products-lint.tar:build/ci/lint.passed"
cases=(
    "one stage, its tar straight in the folder|products-windows.tar:build/windows/rechner-1.0-win64.zip,build/ci/windows.passed|windows|lands build/ci/windows.passed build/windows/rechner-1.0-win64.zip"
    "stages, each tar in its artifact's folder; a declared folder|$lint products-web/products-web.tar:build/wasm/,build/wasm/site/,build/wasm/site/sw.js,build/wasm/site/icons/,build/wasm/site/icons/192.png,build/wasm/rechner-1.0-web.zip products-linux-aarch64/products-linux-aarch64.tar:build/aarch64/rechner-1.0-linux-aarch64.tar.gz|lint web linux-aarch64|lands build/aarch64/rechner-1.0-linux-aarch64.tar.gz build/ci/lint.passed build/wasm/rechner-1.0-web.zip build/wasm/site/icons/192.png build/wasm/site/sw.js"
    "another stage's artifact holding products-web.tar|$lint products-lint/products-web.tar:build/wasm/site/planted.js products-web/products-web.tar:build/wasm/site/sw.js|lint web|lands build/ci/lint.passed build/wasm/site/sw.js"
    "two stages, their tars straight in the folder|products-lint.tar:build/ci/lint.passed products-web.tar:build/wasm/site/sw.js|lint web|refused lint products-lint/products-lint.tar"
    "a stage without its tar|$lint|lint fuzz|refused fuzz products-fuzz/products-fuzz.tar"
    "lint holding the site's service worker|products-lint.tar:build/ci/lint.passed,build/wasm/site/sw.js|lint|refused lint build/wasm/site/sw.js"
    "web holding the Windows zip|products-web.tar:build/wasm/site/sw.js,build/windows/rechner-1.0-win64.zip|web|refused web build/windows/rechner-1.0-win64.zip"
    "lint holding the site's folder|products-lint.tar:build/ci/lint.passed,build/wasm/site/|lint|refused lint build/wasm/site/"
    "a * across a /|products-linux-aarch64.tar:build/aarch64/rechner-1.0/x-linux-aarch64.tar.gz|linux-aarch64|refused linux-aarch64 build/aarch64/rechner-1.0/x-linux-aarch64.tar.gz"
    "two tars holding one file|products-web/products-web.tar:build/wasm/site/sw.js products-reproducible/products-reproducible.tar:build/wasm/site/sw.js|web reproducible|refused reproducible build/wasm/site/sw.js"
    "a file of one tar, a folder of another|products-web/products-web.tar:build/wasm/site products-reproducible/products-reproducible.tar:build/wasm/site/sw.js|web reproducible|refused reproducible build/wasm/site/sw.js"
    "symbolic link|$lint products-web/products-web.tar:build/wasm/site/sw.js@../../../.ci/take_products.sh|lint web|refused web build/wasm/site/sw.js"
    "hard link|$lint products-web/products-web.tar:build/wasm/site/sw.js,build/wasm/site/copy.js=build/wasm/site/sw.js|lint web|refused web build/wasm/site/copy.js"
    "outside build/|$lint products-web/products-web.tar:.ci/take_products.sh|lint web|refused web .ci/take_products.sh"
    "dot-dot|$lint products-web/products-web.tar:build/wasm/site/../../../.ci/take_products.sh|lint web|refused web build/wasm/site/../../../.ci/take_products.sh"
    "absolute|$lint products-web/products-web.tar:/build/wasm/site/sw.js|lint web|refused web /build/wasm/site/sw.js"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name tars stages expected <<<"$case"
    rm -rf "$checkout" "$artifacts"
    cp -r "$pristine" "$checkout"
    read -r -a tars <<<"$tars"
    for products in "${tars[@]}"; do
        IFS=, read -r -a members <<<"${products#*:}"
        pack "${products%%:*}" "${members[@]}"
    done
    read -r -a stages <<<"$stages"
    status=0
    output=$(TMPDIR=$work/tmp bash "$checkout/.ci/take_products.sh" "$artifacts" "${stages[@]}" 2>&1) || status=$?
    landed=$(cd "$checkout" && { [[ ! -d build ]] || find build -type f; } | LC_ALL=C sort | paste -s -d ' ')
    outside=$(diff -rq --no-dereference -x build "$pristine" "$checkout" 2>&1 || true)
    read -r outcome expected <<<"$expected"
    read -r stage path <<<"$expected"
    if [[ $outcome == lands ]]; then
        if ((status)); then
            found "$name" "refused: $output"
        elif [[ $landed != "$expected" ]]; then
            found "$name" "landed: $landed"
        elif [[ -n $outside ]]; then
            found "$name" "changed outside build/: $outside"
        else
            echo "$name: landed: $landed"
        fi
    elif ((status == 0)); then
        found "$name" "taken, landed: $landed"
    elif [[ $output != *"$stage"* || $output != *"$path"* ]]; then
        found "$name" "refused, not naming $stage and $path: $output"
    elif [[ -n $landed$outside ]]; then
        found "$name" "refused, but unpacked: $landed $outside"
    else
        echo "$name: refused: $output"
    fi
done

if ((failures)); then
    echo "FAILED: $failures cases found something"
    exit 1
fi
echo "every case passed"
