# Read by cpack when it makes a package (CPACK_PROJECT_CONFIG_FILE).

# Each package holds the components that belong in it
# (CPACK_RECHNER_DEB_COMPONENTS, CPACK_RECHNER_ARCHIVE_COMPONENTS).
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL ${CPACK_RECHNER_DEB_COMPONENTS})
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
    # An archive: all in one folder named like the archive.
    set(CPACK_COMPONENTS_ALL ${CPACK_RECHNER_ARCHIVE_COMPONENTS})
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# Every time stamp in a package is SOURCE_DATE_EPOCH; when it is not set,
# the time of the last commit, if the sources are a git checkout.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND git -C "${CPACK_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit_time)
        set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
endif()
