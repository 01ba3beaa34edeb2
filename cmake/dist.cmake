# Gathers the release packages that the build folders hold into one folder,
# with a SHA256SUMS file for checking a download (`sha256sum -c SHA256SUMS`),
# signed (SHA256SUMS.asc) with the key that RECHNER_SIGNING_KEY names, if
# it is set, and the signed apt repository (apt/).
# Every package of every platform must be there, made from the commit that
# the sources are now (each package is stamped with its commit:
# source_commit.cmake); otherwise it fails and names each package that is
# missing, or left from another commit, with the workflow that builds it.
# With PARTIAL it gathers what there is and only names the rest.
#
# cmake -DSOURCE_DIR=<sources> -DBUILD_ROOT=<build> -DDIST=<folder>
#       -DVERSION=<version> [-DPARTIAL=ON] -P dist.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/architectures.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/source_commit.cmake")

# Each platform: its workflow preset (which is also its build folder) and
# the file names of its packages. The Linux tarballs are one for each
# architecture of architectures.txt.
set(platforms "")
rechner_architectures(preset presets)
foreach(preset IN LISTS presets)
    rechner_architecture(preset ${preset} target)
    list(APPEND platforms "${preset}|rechner-${VERSION}-linux-${target_tarball}.tar.gz")
endforeach()
list(APPEND platforms
    "deb|rechner_${VERSION}_amd64.deb"
    "windows|rechner-${VERSION}-win64.zip|rechner-${VERSION}-win64.msi"
    "wasm|rechner-${VERSION}-web.zip")

# What an earlier run gathered goes first: a package that is gone from its
# build folder must not stay listed.
file(GLOB old LIST_DIRECTORIES false "${DIST}/rechner[-_]*" "${DIST}/SHA256SUMS" "${DIST}/SHA256SUMS.asc")
if(old)
    file(REMOVE ${old})
endif()
file(REMOVE_RECURSE "${DIST}/apt")
file(MAKE_DIRECTORY "${DIST}")

rechner_source_commit(commit "${SOURCE_DIR}")
if(commit STREQUAL "unknown")
    message(WARNING "The sources are not a git checkout: which commit each package was made "
        "from cannot be told, so packages left from earlier builds may be gathered too.")
elseif(commit MATCHES "\\+changes$")
    message(WARNING "The sources have uncommitted changes: packages made from other "
        "uncommitted changes cannot be told from those of these.")
endif()

# Whether PATH (stamped in STAMP) is made from this commit; if not, why,
# in `missing`, with the workflow that builds it.
function(made_from_this_commit made path stamp name preset)
    set(made_from "")
    if(EXISTS "${stamp}")
        file(STRINGS "${stamp}" made_from LIMIT_COUNT 1)
    endif()
    if(made_from STREQUAL "")
        set(made_from "an unknown commit")
    endif()
    set(why "")
    if(NOT EXISTS "${path}")
        set(why "not built")
    elseif(NOT commit STREQUAL "unknown" AND NOT made_from STREQUAL commit)
        set(why "made from ${made_from}, not ${commit}")
    endif()
    if(why STREQUAL "")
        set(${made} TRUE PARENT_SCOPE)
    else()
        set(${made} FALSE PARENT_SCOPE)
        list(APPEND missing "  ${name}: ${why} (cmake --workflow --preset ${preset})")
        set(missing "${missing}" PARENT_SCOPE)
    endif()
endfunction()

set(missing "")
set(packages "")
foreach(platform IN LISTS platforms)
    string(REPLACE "|" ";" platform "${platform}")
    list(POP_FRONT platform preset)
    foreach(name IN LISTS platform)
        set(package "${BUILD_ROOT}/${preset}/${name}")
        made_from_this_commit(made "${package}" "${package}.commit" ${name} ${preset})
        if(made)
            list(APPEND packages "${package}")
        endif()
    endforeach()
endforeach()
# The apt repository, as the apt workflow made it (stamped as a whole):
# dists/, pool/ and its key. It checks itself, with its signed Release file.
set(repository "${BUILD_ROOT}/apt")
made_from_this_commit(repository_made "${repository}/dists" "${repository}/dists.commit" apt/ apt)

if(missing)
    list(JOIN missing "\n" missing)
    if(NOT PARTIAL)
        message(FATAL_ERROR "Not every package of ${VERSION} is built from this commit, so none "
            "is gathered:\n${missing}\n"
            "(cmake --workflow --preset dist-partial gathers what there is.)")
    endif()
endif()
if(packages STREQUAL "")
    message(FATAL_ERROR "No package has been built from this commit yet:\n${missing}")
endif()

set(sums "")
foreach(package IN LISTS packages)
    get_filename_component(name "${package}" NAME)
    file(COPY_FILE "${package}" "${DIST}/${name}")
    file(SHA256 "${DIST}/${name}" sum)
    string(APPEND sums "${sum}  ${name}\n")
    message(STATUS "${name}")
endforeach()
if(repository_made)
    file(MAKE_DIRECTORY "${DIST}/apt")
    file(COPY "${repository}/dists" "${repository}/pool" "${repository}/rechner-archive-keyring.gpg"
        DESTINATION "${DIST}/apt")
    message(STATUS "apt/")
endif()
file(WRITE "${DIST}/SHA256SUMS" "${sums}")
message(STATUS "SHA256SUMS: ${DIST}/SHA256SUMS")
if("$ENV{RECHNER_SIGNING_KEY}" STREQUAL "")
    message(WARNING "SHA256SUMS is not signed: RECHNER_SIGNING_KEY names no key. Set it to the "
        "fingerprint of the release key in GnuPG's home (GNUPGHOME) to sign it, as SHA256SUMS.asc.")
else()
    execute_process(
        COMMAND gpg --batch --yes --local-user "$ENV{RECHNER_SIGNING_KEY}" --armor --detach-sign
            --output "${DIST}/SHA256SUMS.asc" "${DIST}/SHA256SUMS"
        COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "SHA256SUMS.asc: signed by $ENV{RECHNER_SIGNING_KEY}")
endif()
if(missing)
    message(WARNING "A partial set: not gathered\n${missing}")
endif()
