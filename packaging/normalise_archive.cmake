# Run by cpack after it has made an archive (CPACK_POST_BUILD_SCRIPTS):
# writes each archive again with the same entries, in the same order, with
# the same modes and times, but owned by root, and a zip's times in UTC.
# CPack records the owner of the files it packs, that is the user who
# builds, and its zips keep each file's time in the builder's time zone
# only: two people, or two time zones, would make different archives.
#
# A tarball is written again by GNU tar, a zip by Info-ZIP's zip (Debian:
# zip), which leaves out the owner (-X).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    set(unpacked "${CPACK_TOPLEVEL_DIRECTORY}/normalise/${name}")
    file(REMOVE_RECURSE "${unpacked}")
    file(MAKE_DIRECTORY "${unpacked}")
    # cmake -E tar keeps each entry's mode and time, whatever the umask.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${package}"
        WORKING_DIRECTORY "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
        OUTPUT_FILE "${unpacked}.entries" COMMAND_ERROR_IS_FATAL ANY)
    if(name MATCHES "\\.tar\\.gz$")
        execute_process(
            COMMAND tar --format=gnu --owner=root:0 --group=root:0 --no-recursion
                --verbatim-files-from -T "${unpacked}.entries" -cf -
            COMMAND gzip -9 -n
            WORKING_DIRECTORY "${unpacked}"
            OUTPUT_FILE "${package}.normalised" COMMAND_ERROR_IS_FATAL ANY)
    elseif(name MATCHES "\\.zip$")
        find_program(RECHNER_ZIP zip REQUIRED)
        file(REMOVE "${package}.normalised")
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0
                "${RECHNER_ZIP}" -X -9 -q --names-stdin "${package}.normalised"
            WORKING_DIRECTORY "${unpacked}"
            INPUT_FILE "${unpacked}.entries" COMMAND_ERROR_IS_FATAL ANY)
    else()
        message(FATAL_ERROR "normalise_archive.cmake: no way known to write ${name} again")
    endif()
    file(RENAME "${package}.normalised" "${package}")
    file(REMOVE_RECURSE "${unpacked}" "${unpacked}.entries")
endforeach()
