about="the Debian source package from the commit, and each architecture's package built in a clean Debian chroot with every test (under QEMU); lintian of Debian 12 and 13; autopkgtest; the apt repository; the armhf package refused on ARMv6, in a throwaway Debian system"
packages=(git dpkg-dev sbuild mmdebstrap uidmap autopkgtest reprepro lintian gpg gpg-agent gpgv zstd)
products=(build/apt/dists build/apt/dists.commit build/apt/pool build/apt/packages build/apt/rechner-archive-keyring.gpg
    build/apt/chroots)

run_stage() {
    packaging/apt/check_work_folder.sh
    with_throwaway_key
    RECHNER_WARNINGS_AS_ERRORS=ON packaging/apt/build.sh . build/apt
    packaging/apt/check_armv6.sh build/apt
}
