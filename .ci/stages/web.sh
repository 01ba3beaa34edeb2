about="WebAssembly: every test under Node; the page and the site in Chromium, Firefox and WebKit; the web zip"
cores=2 shares=(tests/web)  # (npm ci replaces its node_modules, which the release check uses)
seconds=200  # (the build and every test under Node, then the browsers: the release waits for it as for debian)
packages=(cmake make git groff-base libgtest-dev googletest clang-14 lld-14 wasi-libc libc++-14-dev-wasm32
    libclang-rt-14-dev-wasm32 binaryen nodejs npm librsvg2-bin zip chromium firefox-esr webkit2gtk-driver xvfb)
products=("build/wasm/rechner-*-web.zip"{,.commit} build/wasm/site build/wasm/site-headers.txt)

run_stage() {
    cmake --workflow --preset wasm
    (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund && npm test)
    local zip=build/wasm/rechner-$version-web.zip
    unpack "$PWD/$zip" "$scratch/zip"
    local web
    web=$scratch/zip/$(basename "$zip" .zip)
    node tests/web/open_once.mjs "$web/rechner.html"
    diff -r build/wasm/site "$web/site"
    cmp build/wasm/site-headers.txt "$web/site-headers.txt"
    echo "the web zip holds the site"
    check_programs --suffix .wasm "$web" node --no-warnings "$PWD/src/web/run-wasi.mjs"
}
