# The Windows installer, rechner-<version>-win64.msi in the build folder,
# made in the build from the stripped programs and the texts of the zip by
# build_msi.cmake (Debian: wixl and msitools). Included by
# packaging/CMakeLists.txt, which has made the texts.
find_program(RECHNER_WIXL wixl REQUIRED)
find_program(RECHNER_MSIBUILD msibuild REQUIRED)

set(rechner_msi "${PROJECT_BINARY_DIR}/rechner-${PROJECT_VERSION}-win64.msi")
set(rechner_msi_texts "${CMAKE_CURRENT_BINARY_DIR}/LIESMICH.txt" "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt")
# (Lists go to the script as one argument each, with $<SEMICOLON>.)
string(REPLACE ";" "$<SEMICOLON>" texts "${rechner_msi_texts}")
set(programs "")
set(shortcuts "")
foreach(program IN LISTS rechner_programs)
    list(APPEND programs "$<TARGET_FILE:${program}>")
    list(APPEND shortcuts "${rechner_windows_shortcut_${program}}")
endforeach()
string(REPLACE ";" "$<SEMICOLON>" programs "${programs}")
string(REPLACE ";" "$<SEMICOLON>" shortcuts "${shortcuts}")
set(rechner_msi_command
    "${CMAKE_COMMAND}" -DWIXL=${RECHNER_WIXL} -DMSIBUILD=${RECHNER_MSIBUILD} -DSTRIP=${CMAKE_STRIP}
    "-DPROGRAMS=${programs}" "-DSHORTCUTS=${shortcuts}"
    "-DTEXTS=${texts}" "-DMANUFACTURER=${CPACK_PACKAGE_VENDOR}"
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR})
# Made in every build (it takes a second): the package carries the time of
# the last commit, which no file that the build knows of says.
add_custom_target(msi ALL
    COMMAND ${rechner_msi_command} -DVERSION=${PROJECT_VERSION} -DOUTPUT=${rechner_msi}
        -P "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_msi.cmake"
    BYPRODUCTS "${rechner_msi}"
    DEPENDS ${rechner_programs} ${rechner_msi_texts}
    COMMENT "Building the installer ${rechner_msi}"
    VERBATIM)

# Installs it into a Wine prefix of its own, upgrading to it from an older
# version made there, runs the installed programs and uninstalls it.
if(BUILD_TESTING)
    find_program(RECHNER_MSIINFO msiinfo REQUIRED)
    math(EXPR older_major "${PROJECT_VERSION_MAJOR} - 1")
    add_test(NAME msi.install_upgrade_uninstall
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check_msi.sh"
            "${rechner_msi}" "${CMAKE_CURRENT_BINARY_DIR}/msi-test" "${RECHNER_MSIINFO}"
            "${older_major}.9.0" "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_msi.cmake"
            ${rechner_msi_command})
endif()
