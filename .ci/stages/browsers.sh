about="the page and the site in Chromium, Firefox and WebKit, from the web stage's build, which it leaves as it was: every case typed, as a phone too, a screen reader's view, installed and offline, updated; the web zip's page opened from disk"
cores=2 shares=(tests/web)  # (npm ci replaces tests/web's node_modules)
seconds=200
# (Third-party code: the npm packages of tests/web, which drive the
# browsers. So this stage makes no products, and takes the web stage's only
# to read them.)
packages=(git nodejs npm chromium firefox-esr webkit2gtk-driver xvfb zip)
needs=(web)

run_stage() {
    local before
    before=$(web_products_sums)
    (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund && npm test)
    local zip=build/wasm/rechner-$version-web.zip
    unpack "$PWD/$zip" "$scratch/zip" >/dev/null
    node tests/web/open_once.mjs "$scratch/zip/$(basename "$zip" .zip)/rechner.html"
    [[ $(web_products_sums) == "$before" ]] || { echo "the browser tests changed the web stage's build"; return 1; }
    echo "the web stage's build is as it was"
}
web_products_sums() {
    local file
    bash .ci/run --products web | while IFS= read -r file; do
        if [[ -d $file ]]; then find "$file" -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum; else sha256sum "$file"; fi
    done
}
