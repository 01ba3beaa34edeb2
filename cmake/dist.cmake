# Gathers the release packages that the build folders hold into one folder,
# with a SHA256SUMS file for checking a download (`sha256sum -c SHA256SUMS`),
# and says for which platforms there is none yet and how to build it.
#
# cmake -DBUILD_ROOT=<build> -DDIST=<folder> -DVERSION=<version> -P dist.cmake
cmake_minimum_required(VERSION 3.25)

# Each platform: its workflow preset (which is also its build folder) and
# the file names of its packages.
set(platforms
    "release|rechner-${VERSION}-linux-x86_64.tar.gz"
    "deb|rechner_${VERSION}_amd64.deb"
    "aarch64|rechner-${VERSION}-linux-aarch64.tar.gz"
    "armhf|rechner-${VERSION}-linux-armhf.tar.gz"
    "i386|rechner-${VERSION}-linux-i386.tar.gz"
    "ppc64el|rechner-${VERSION}-linux-ppc64el.tar.gz"
    "riscv64|rechner-${VERSION}-linux-riscv64.tar.gz"
    "s390x|rechner-${VERSION}-linux-s390x.tar.gz"
    "windows|rechner-${VERSION}-win64.zip|rechner-${VERSION}-win64.msi"
    "wasm|rechner-${VERSION}-web.zip")

# What an earlier run gathered goes first: a package that is gone from its
# build folder must not stay listed.
file(GLOB old LIST_DIRECTORIES false "${DIST}/rechner[-_]*" "${DIST}/SHA256SUMS")
if(old)
    file(REMOVE ${old})
endif()
file(MAKE_DIRECTORY "${DIST}")

set(sums "")
set(missing "")
foreach(platform IN LISTS platforms)
    string(REPLACE "|" ";" platform "${platform}")
    list(POP_FRONT platform preset)
    foreach(name IN LISTS platform)
        set(package "${BUILD_ROOT}/${preset}/${name}")
        if(EXISTS "${package}")
            file(COPY_FILE "${package}" "${DIST}/${name}")
            file(SHA256 "${DIST}/${name}" sum)
            string(APPEND sums "${sum}  ${name}\n")
            message(STATUS "${name}")
        else()
            list(APPEND missing "  ${name}: cmake --workflow --preset ${preset}")
        endif()
    endforeach()
endforeach()

if(sums STREQUAL "")
    message(FATAL_ERROR "No package has been built yet. Build one with its workflow, such as\n"
        "  cmake --workflow --preset release")
endif()
file(WRITE "${DIST}/SHA256SUMS" "${sums}")
message(STATUS "SHA256SUMS: ${DIST}/SHA256SUMS")
if(missing)
    list(JOIN missing "\n" missing)
    message(STATUS "Not built yet, so not gathered:\n${missing}")
endif()
