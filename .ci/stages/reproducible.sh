about="every product that the stages built compared with the rebuild's (the tarballs, zips and site, the Debian source package and every architecture's package); and the tarballs and zips built once more by reprotest (in another folder, by another user, with another umask, time zone, locale and more) and compared with the stages'"
cores=3 shares=(mounts-reprotest)  # (reprotest's namespaces, mounted under its scratch folder while it runs)
packages=(git python3 reprotest faketime locales-all sudo dpkg-dev debhelper cmake make g++ groff-base file
    g++-mingw-w64-x86-64-posix wixl msitools icoutils librsvg2-bin zip
    clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen nodejs)
for preset in "${architectures[@]}"; do
    [[ $preset == release ]] || packages+=("g++-${architecture[$preset/triplet]}")
done
needs=(native "${linux_stages[@]}" windows web debian rebuild)

run_stage() {
    # Each product of the stages as the job rebuild lists them (the keyring
    # package, rebuild-keyring's, is make.sh's, which the release's sign
    # compares).
    packaging/rebuild.sh --parts presets,debian --list . "$scratch/built"
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["outputs"]["sums"])' \
        build/rebuild/run/jobs/rebuild.json >"$scratch/rebuilt"
    if ! diff <(sort -k 2 "$scratch/rebuilt") <(sort -k 2 "$scratch/built/SHA256SUMS"); then
        echo "the products above (<: the rebuild's, >: the stages') differ"
        return 1
    fi
    echo "every product of the stages is the rebuild's: $(wc -l <"$scratch/rebuilt") files"
    # (The second build runs as nobody: reprotest changes the user through
    # sudo.)
    packaging/check_reproducible.sh --against-build nobody:nogroup
}
