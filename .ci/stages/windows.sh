about="Windows: cross-built, every test under Wine, the installer installed, upgraded and removed; the zip"
cores=2
packages=(cmake make git libgtest-dev googletest g++-mingw-w64-x86-64-posix wine wine64 wixl msitools
    icoutils librsvg2-bin zip)
products=("build/windows/rechner-*-win64."{zip,msi}{,.commit})

run_stage() {
    cmake --workflow --preset windows
    local zip=build/windows/rechner-$version-win64.zip msi=build/windows/rechner-$version-win64.msi
    unpack "$PWD/$zip" "$scratch/zip"
    local folder
    folder=$scratch/zip/$(basename "$zip" .zip)
    local wine=(env WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d)
    check_programs --suffix .exe --crlf "$folder" "${wine[@]}" wine
    "${wine[@]}" wineserver --kill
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
