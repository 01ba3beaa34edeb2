about="the tests of packaging/lib.sh's commands side by side and of build.sh (stand-ins for the slow tools, seconds); the Debian source package from the commit, and each architecture's package built in a clean Debian chroot with every test (under QEMU); lintian of Debian 12 and 13; autopkgtest; the armhf package refused on ARMv6, in a throwaway Debian system"
cores=6  # (several sbuild builds at once, each often waiting)
packages=(git dpkg-dev sbuild mmdebstrap uidmap autopkgtest lintian zstd)
products=(build/apt/packages build/apt/chroots)

run_stage() {
    packaging/apt/check_work_folder.sh
    packaging/lib_test.sh
    packaging/apt/build_test.sh
    RECHNER_WARNINGS_AS_ERRORS=ON packaging/apt/build.sh . build/apt
    packaging/apt/check_armv6.sh build/apt
}
