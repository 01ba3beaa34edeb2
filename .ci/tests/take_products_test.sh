#!/bin/bash
# Tests of .ci/take_products.sh, in a checkout of its own: a stage's
# products land under build/; a tar that holds a link, or a name outside
# build/, is refused, and then nothing of any stage's tar is unpacked.
#
# usage: .ci/tests/take_products_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/rechner-products-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
found() {  # case what
    echo "FOUND: $1: $2"
    failures=$((failures + 1))
}

# A checkout with the script in it, and a stage "good" whose tar is fine.
checkout=$work/checkout
artifacts=$work/artifacts
fresh() {
    rm -rf "$checkout" "$artifacts"
    mkdir -p "$checkout/.ci" "$artifacts" "$work/made/build/good"
    cp "$root/.ci/take_products.sh" "$checkout/.ci/"
    echo good >"$work/made/build/good/file"
    tar -C "$work/made" -cf "$artifacts/products-good.tar" build/good/file
}
# A stage "bad" whose tar is made in FOLDER by the command (tar's
# arguments after -cf TAR).
bad() {  # folder tar-argument...
    local folder=$1
    shift
    (cd "$folder" && tar -cf "$artifacts/products-bad.tar" "$@" 2>/dev/null)
}
take() { (cd "$work" && "$checkout/.ci/take_products.sh" "$artifacts" "$@" 2>&1); }

fresh
if output=$(take good); then
    [[ $(cat "$checkout/build/good/file" 2>/dev/null) == good ]] || found plain "build/good/file was not unpacked"
    echo "plain: unpacked"
else
    found plain "refused: $output"
fi

# case, then how its tar is made
mkdir -p "$work/made/build/links" "$work/made/.ci"
ln -sfn ../../.ci/take_products.sh "$work/made/build/links/symbolic"
ln -f "$work/made/build/good/file" "$work/made/build/links/hard"
echo planted >"$work/made/.ci/take_products.sh"
cases=(
    "symbolic-link|$work/made|build/links/symbolic"
    "hard-link|$work/made|build/good/file build/links/hard"
    "outside-build|$work/made|.ci/take_products.sh"
    "dot-dot|$work/made|--absolute-names build/../.ci/take_products.sh"
    "absolute|/|--absolute-names ${work#/}/made/.ci/take_products.sh"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name folder arguments <<<"$case"
    fresh
    # shellcheck disable=SC2086 # (tar's arguments, split)
    bad "$folder" $arguments
    if output=$(take good bad); then
        found "$name" "taken: $(tar -tvf "$artifacts/products-bad.tar")"
    elif [[ -e $checkout/build/good/file ]]; then
        found "$name" "refused, but the good stage's tar was unpacked"
    elif ! cmp -s "$root/.ci/take_products.sh" "$checkout/.ci/take_products.sh" || [[ -e $checkout/build/links ]]; then
        found "$name" "refused, but the checkout changed"
    else
        echo "$name: refused: $output"
    fi
done
fresh
if output=$(take good missing); then
    found missing "a stage without its tar was taken"
else
    echo "missing: refused: $output"
fi

if ((failures)); then
    echo "FAILED: $failures cases found something"
    exit 1
fi
echo "every case passed"
