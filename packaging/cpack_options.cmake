# Read by cpack when it makes a package (CPACK_PROJECT_CONFIG_FILE).

# Each package holds the components that belong in it
# (CPACK_RECHNER_ARCHIVE_COMPONENTS), all in one folder named like the
# archive.
set(CPACK_COMPONENTS_ALL ${CPACK_RECHNER_ARCHIVE_COMPONENTS})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)

# Every time stamp in a package is SOURCE_DATE_EPOCH, or the last commit's.
set(rechner_source_dir "${CPACK_SOURCE_DIR}")
include("${CPACK_SOURCE_DIR}/cmake/source_date_epoch.cmake")
