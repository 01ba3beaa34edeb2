# What a Windows program of this project carries beyond its code. (Its
# hardening: cmake/hardening.cmake.) Included by the top-level
# CMakeLists.txt when building for Windows (MinGW-w64).

# The resources (icon, version details, manifest) are compiled with windres.
enable_language(RC)

# No time stamp in the PE header: two builds of one commit make the same
# programs, and so the same zip and installer.
add_link_options(LINKER:--no-insert-timestamp)

# Each program's icon is drawn in src/icons/<program>.svg (the same
# drawings can serve a web page) and made into a .ico at build time: crisp
# sizes for lists and the Start menu, and 256 pixels, kept as PNG, for
# large views.
find_program(RECHNER_RSVG_CONVERT rsvg-convert REQUIRED)  # Debian: librsvg2-bin
find_program(RECHNER_ICOTOOL icotool REQUIRED)  # Debian: icoutils
set(rechner_icon_sizes 16 24 32 48)
set(rechner_icon_png_size 256)

# Each program's file description, which Explorer and the Task Manager
# show, and the description of its shortcut in the Start menu.
set(rechner_windows_description_kindergeld "Kindergeldrechner")
set(rechner_windows_shortcut_kindergeld "Berechnet das Kindergeld aus der Anzahl der Kinder und dem Einkommen")
set(rechner_windows_description_porto "Rechnungsbetrag mit Porto")
set(rechner_windows_shortcut_porto "Addiert das Porto zum Bestellwert und zeigt den Rechnungsbetrag")
set(rechner_windows_description_verbrauch "Benzinverbrauch auf 100 km")
set(rechner_windows_shortcut_verbrauch "Berechnet den durchschnittlichen Benzinverbrauch auf 100 km")
foreach(program IN LISTS rechner_programs)
    if(NOT rechner_windows_description_${program} OR NOT rechner_windows_shortcut_${program})
        message(FATAL_ERROR "cmake/windows_programs.cmake has no descriptions of ${program}")
    endif()
endforeach()

# The copyright line of the licence, and its holder as the company.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" rechner_copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9, -]+ " "" rechner_copyright_holder "${rechner_copyright}")

# Gives a program its icon, version details and manifest.
function(rechner_windows_resources target)
    set(svg "${PROJECT_SOURCE_DIR}/src/icons/${target}.svg")
    set(icon "${CMAKE_CURRENT_BINARY_DIR}/${target}.ico")
    set(bitmaps "")
    set(draw "")
    foreach(size IN LISTS rechner_icon_sizes rechner_icon_png_size)
        set(png "${CMAKE_CURRENT_BINARY_DIR}/${target}-${size}.png")
        list(APPEND draw COMMAND "${RECHNER_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${svg}")
        if(size IN_LIST rechner_icon_sizes)
            list(APPEND bitmaps "${png}")
        endif()
    endforeach()
    add_custom_command(OUTPUT "${icon}"
        ${draw}
        COMMAND "${RECHNER_ICOTOOL}" --create -o "${icon}" ${bitmaps}
            "--raw=${CMAKE_CURRENT_BINARY_DIR}/${target}-${rechner_icon_png_size}.png"
        DEPENDS "${svg}"
        COMMENT "Drawing the icon of ${target}"
        VERBATIM)

    set(program ${target})
    set(description "${rechner_windows_description_${target}}")
    set(copyright "${rechner_copyright}")
    set(vendor "${rechner_copyright_holder}")
    set(version_numbers "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(manifest "${PROJECT_SOURCE_DIR}/packaging/windows/rechner.manifest")
    set(resources "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in" "${resources}" @ONLY)
    target_sources(${target} PRIVATE "${resources}" "${icon}")
    set_source_files_properties("${resources}" PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
endfunction()
