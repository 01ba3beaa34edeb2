# Run by cpack after it has made the Linux tarball (CPACK_POST_BUILD_SCRIPTS,
# after normalise_archive.cmake): the tarball holds, in its one folder,
# exactly the programs in bin/, each one's manual page in English and in
# German, LIESMICH.txt and LICENSE; and LIESMICH.txt names each program's
# file and the project page (CPACK_RECHNER_HOMEPAGE). Fails saying what
# differs.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    string(REGEX REPLACE "\\.tar\\.gz$" "" top "${name}")
    set(expected "${top}/LICENSE" "${top}/LIESMICH.txt")
    foreach(program IN LISTS CPACK_RECHNER_PROGRAMS)
        list(APPEND expected "${top}/bin/${program}" "${top}/share/man/man1/${program}.1.gz"
            "${top}/share/man/de/man1/${program}.1.gz")
    endforeach()
    list(SORT expected)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
        OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" entries "${entries}")
    string(REPLACE "\n" ";" entries "${entries}")
    list(FILTER entries EXCLUDE REGEX "/$")  # (the folders)
    list(SORT entries)
    if(NOT entries STREQUAL expected)
        string(REPLACE ";" "\n  " entries "${entries}")
        string(REPLACE ";" "\n  " expected "${expected}")
        message(FATAL_ERROR "${name} holds\n  ${entries}\nexpected\n  ${expected}")
    endif()

    set(unpacked "${CPACK_TOPLEVEL_DIRECTORY}/check_tarball")
    file(REMOVE_RECURSE "${unpacked}")
    file(MAKE_DIRECTORY "${unpacked}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${package}" "${top}/LIESMICH.txt"
        WORKING_DIRECTORY "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${unpacked}/${top}/LIESMICH.txt" text)
    file(REMOVE_RECURSE "${unpacked}")
    foreach(named IN LISTS CPACK_RECHNER_PROGRAMS ITEMS "${CPACK_RECHNER_HOMEPAGE}")
        if(named MATCHES "^https://")
            set(looked_for "${named}")
        else()
            set(looked_for "bin/${named}")
        endif()
        string(FIND "${text}" "${looked_for}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${name}: its LIESMICH.txt does not name ${looked_for}")
        endif()
    endforeach()
    message(STATUS "${name} holds the programs, their manual pages, LIESMICH.txt and LICENSE")
endforeach()
