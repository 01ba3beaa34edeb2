about="the release tree made as it is published, signed; served over HTTP and fetched and installed as users do: apt in throwaway Debian 12 and 13 systems, piuparts, the downloads, the site; then two more releases on top of it, the third with a new key, through a stale cache"
cores=2 shares=(subids tests/web port-8642)  # (the server of its checks: 127.0.0.1:8642)
packages=(git dpkg-dev debhelper apt-utils xz-utils gpg gpg-agent gpgv reprepro mmdebstrap uidmap piuparts lintian arch-test zstd
    nodejs npm chromium firefox-esr webkit2gtk-driver xvfb)
needs=(native "${linux_stages[@]}" windows web debian)
products=(build/public)

run_stage() {
    with_throwaway_key
    # Made for the address that the check serves it at, on this machine.
    RECHNER_PUBLIC_URL=http://127.0.0.1:8642/rechner/ packaging/release/make.sh
    packaging/release/check.sh
    packaging/release/check_series.sh
}
