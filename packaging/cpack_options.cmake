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

# Every time stamp in a package is SOURCE_DATE_EPOCH, or the last commit's.
set(rechner_source_dir "${CPACK_SOURCE_DIR}")
include("${CPACK_SOURCE_DIR}/cmake/source_date_epoch.cmake")
