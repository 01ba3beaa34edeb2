about="every package built once more by reprotest (in another folder, by another user, with another umask, time zone, locale and more) and compared with what the stages built"
cores=3 shares=(mounts)  # (reprotest's namespaces, mounted under its scratch folder while it runs)
packages=(git reprotest faketime locales-all sudo dpkg-dev debhelper cmake make g++ groff-base file
    g++-mingw-w64-x86-64-posix wixl msitools icoutils librsvg2-bin zip
    clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen nodejs)
for preset in "${architectures[@]}"; do
    [[ $preset == release ]] || packages+=("g++-${architecture[$preset/triplet]}")
done
needs=(native "${linux_stages[@]}" windows web)

run_stage() {
    # (The second build runs as nobody: reprotest changes the user through
    # sudo.)
    packaging/check_reproducible.sh --against-build nobody:nogroup
}
