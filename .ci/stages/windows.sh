about="Windows: cross-built, every test under Wine, the installer installed, upgraded and removed; the zip"
cores=2
packages=(cmake make git libgtest-dev googletest g++-mingw-w64-x86-64-posix wine wine64 wine64-preloader wixl msitools
    icoutils librsvg2-bin zip)
products=("build/windows/rechner-*-win64."{zip,msi}{,.commit})

run_stage() {
    # Wine keeps its server's socket in a folder under TMPDIR (this stage's
    # scratch folder); one under /tmp that was not there before is a Wine
    # started without it, a second server of the prefix, left behind.
    local before
    before=$(ls -d /tmp/wine-* 2>/dev/null || true)
    cmake --workflow --preset windows
    local zip=build/windows/rechner-$version-win64.zip msi=build/windows/rechner-$version-win64.msi
    unpack "$PWD/$zip" "$scratch/zip"
    local folder
    folder=$scratch/zip/$(basename "$zip" .zip)
    local wine=(env WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d)
    check_programs --suffix .exe --crlf "$folder" "${wine[@]}" wine
    "${wine[@]}" wineserver --kill
    if [[ $(ls -d /tmp/wine-* 2>/dev/null || true) != "$before" ]]; then
        echo "a Wine ran without this stage's TMPDIR: $(ls -d /tmp/wine-*) (not before: ${before:-none})"
        return 1
    fi
    # The installer (which the tests installed under Wine) holds the zip's
    # files.
    msiextract -C "$scratch/msi" "$msi" >/dev/null
    diff <(ls "$folder") <(ls "$scratch/msi/Programs/Rechner")
    local file
    for file in "$folder"/*; do
        cmp "$file" "$scratch/msi/Programs/Rechner/$(basename "$file")"
    done
    echo "the installer holds the zip's files"
}
