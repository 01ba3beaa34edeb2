#!/bin/bash
# Takes what earlier stages kept for later ones into this checkout: from
# FOLDER, each named stage's products-STAGE.tar (what `.ci/run --products
# STAGE` lists, as CI's jobs pack it). Every tar is checked before any is
# unpacked: files and folders under build/ alone (no absolute name, no
# "..", no link), so that nothing of it lands on the checkout's own files,
# its scripts among them.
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

refuse() {
    echo "::error::$*" >&2
    exit 1
}
for stage; do
    products=$folder/products-$stage.tar
    [[ -f $products ]] || refuse "no artifact products-$stage"
    if tar -tvf "$products" | grep -qv '^[-d]' || tar -tf "$products" | grep -qv '^build/' ||
        tar -tf "$products" | grep -qE '(^|/)\.\.(/|$)'; then
        refuse "products-$stage.tar holds a link, or a name outside build/: nothing was unpacked"
    fi
done
for stage; do
    tar -xf "$folder/products-$stage.tar" --no-same-owner
done
