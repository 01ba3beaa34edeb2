about="WebAssembly: the modules, the page, the site and the web zip, every test under Node; the zip holds the site, and each program runs from it"
cores=2
seconds=60
packages=(cmake make git groff-base libgtest-dev googletest clang-14 lld-14 wasi-libc libc++-14-dev-wasm32
    libclang-rt-14-dev-wasm32 binaryen nodejs librsvg2-bin zip)
products=("build/wasm/rechner-*-web.zip"{,.commit} build/wasm/site build/wasm/site-headers.txt)
# (What the browser tests read of the build besides: the page, the list of
# programs and their modules.)
products+=(build/wasm/rechner.html build/wasm/programs.txt)
for program in "${programs[@]}"; do
    products+=("build/wasm/bin/$program.wasm")
done

run_stage() {
    cmake --workflow --preset wasm
    local zip=build/wasm/rechner-$version-web.zip
    unpack "$PWD/$zip" "$scratch/zip"
    local web
    web=$scratch/zip/$(basename "$zip" .zip)
    diff -r build/wasm/site "$web/site"
    cmp build/wasm/site-headers.txt "$web/site-headers.txt"
    echo "the web zip holds the site"
    check_programs --suffix .wasm "$web" node --no-warnings "$PWD/src/web/run-wasi.mjs"
}
