# The commit that the sources are: `git rev-parse HEAD`, with "+changes"
# after it when the work tree differs from it, or "unknown" outside a git
# checkout. Each package is stamped with it (PACKAGE.commit beside it), so
# that gathering the packages of a release (packaging/release/make.sh)
# takes none that an earlier commit left behind.
#
# include(): rechner_source_commit(VARIABLE SOURCE_DIR), and
#   rechner_stamp_packages(SOURCE_DIR PACKAGE...)
# As a script: cmake -DSOURCE_DIR=<dir> -DPACKAGES=<list> -P source_commit.cmake
# As a CPack post-build script (CPACK_POST_BUILD_SCRIPTS): stamps the
#   packages just made (CPACK_PACKAGE_FILES) in the package folder
#   (CPACK_PACKAGE_DIRECTORY); the sources are CPACK_SOURCE_DIR.
include_guard(GLOBAL)

function(rechner_source_commit variable source_dir)
    execute_process(COMMAND git -C "${source_dir}" rev-parse HEAD
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR commit STREQUAL "")
        set(${variable} unknown PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND git -C "${source_dir}" status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT changes STREQUAL "")
        string(APPEND commit "+changes")
    endif()
    set(${variable} "${commit}" PARENT_SCOPE)
endfunction()

function(rechner_stamp_packages source_dir)
    rechner_source_commit(commit "${source_dir}")
    foreach(package IN LISTS ARGN)
        file(WRITE "${package}.commit" "${commit}\n")
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    rechner_stamp_packages("${SOURCE_DIR}" ${PACKAGES})
elseif(DEFINED CPACK_PACKAGE_FILES)
    # CPack names the packages where it makes them, and copies them to the
    # package folder after this script: the stamps go there.
    set(packages "")
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
        get_filename_component(name "${package}" NAME)
        list(APPEND packages "${CPACK_PACKAGE_DIRECTORY}/${name}")
    endforeach()
    rechner_stamp_packages("${CPACK_SOURCE_DIR}" ${packages})
endif()
