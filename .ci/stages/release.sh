about="the release tree made as it is published (make.sh, without a secret), then signed (sign.sh) by two keys; five releases on top of each other, through a key change, a leaked signing subkey and a leaked primary key, served over HTTP and fetched and installed as users do: apt in throwaway Debian 12 and 13 systems, piuparts, the downloads, the site; tampered trees and an older tag's re-run refused"
cores=3 shares=(subids tests/web port-8642 mounts)  # (the server of its checks: 127.0.0.1:8642, and its lanes 8643 and 8644; piuparts' chroots mounted under its scratch folder)
packages=(git dpkg-dev debhelper apt-utils xz-utils gpg gpg-agent gpgv reprepro mmdebstrap uidmap piuparts lintian arch-test zstd
    python3-debian nodejs npm chromium firefox-esr webkit2gtk-driver xvfb)
needs=(native "${linux_stages[@]}" windows web debian)
products=(build/public)

run_stage() {
    local second own=${RECHNER_SIGNING_KEY-}
    with_throwaway_key
    # A second throwaway key beside it (unless RECHNER_SIGNING_KEY names
    # keys of its own), as the project's committed key signs beside CI's:
    # named so that the keyring's first key (they sort by fingerprint) is
    # not RECHNER_SIGNING_KEY's first.
    if [[ -z $own ]]; then
        gpg --batch --quiet --passphrase '' --quick-gen-key 'Rechner CI, second key <ci2@rechner.invalid>' ed25519 sign 1d
        second=$(gpg --batch --with-colons --list-secret-keys 'ci2@rechner.invalid' | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -n 1)
        if [[ $second < $RECHNER_SIGNING_KEY ]]; then
            RECHNER_SIGNING_KEY="$RECHNER_SIGNING_KEY $second"
        else
            RECHNER_SIGNING_KEY="$second $RECHNER_SIGNING_KEY"
        fi
    fi
    # Made for the address that the check serves it at, on this machine.
    RECHNER_PUBLIC_URL=http://127.0.0.1:8642/rechner/ packaging/release/make.sh
    packaging/release/sign.sh
    packaging/release/check_series.sh
}
