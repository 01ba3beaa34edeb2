# Builds the Windows installer from rechner.wxs, the same bytes from every
# build of one commit:
#
# cmake -DWIXL=... -DMSIBUILD=... -DSTRIP=... -DPROGRAMS="a.exe;b.exe"
#       -DSHORTCUTS="what a does;what b does"
#       -DTEXTS="LIESMICH.txt;LICENSE.txt" -DVERSION=1.0.0
#       -DMANUFACTURER=... -DSOURCE_DIR=... -DOUTPUT=rechner.msi
#       -P build_msi.cmake
#
# The programs are stripped, as in the zip, and with the texts put into
# OUTPUT's name with ".files" in place of ".msi", where they stay. Each
# program gets its file and a Start-menu shortcut, named after it and
# described by its text of SHORTCUTS.
#
# wixl stamps the package with the time of the build and a random package
# code, and names English in its summary. Here every time in the package is
# SOURCE_DATE_EPOCH, or the time of the last commit when it is not set (the
# programs' times in the cabinet too), and the package code is a GUID made
# from the package's own bytes: a package with other contents has another
# code, as Windows Installer demands, and the same contents the same code.
# Both go in with msibuild, which takes the summary as a table.
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS WIXL MSIBUILD STRIP PROGRAMS SHORTCUTS TEXTS VERSION MANUFACTURER SOURCE_DIR OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "build_msi.cmake needs -D${variable}=...")
    endif()
endforeach()
set(wxs "${CMAKE_CURRENT_LIST_DIR}/rechner.wxs")

# The time of the package, as for every other package.
set(rechner_source_dir "${SOURCE_DIR}")
include("${SOURCE_DIR}/cmake/source_date_epoch.cmake")
string(TIMESTAMP epoch "%s" UTC)  # SOURCE_DATE_EPOCH when it is set
string(TIMESTAMP summary_time "%Y/%m/%d %H:%M:%S" UTC)
# msibuild reads the summary's times as local times.
set(ENV{TZ} UTC)

# Every version is a product of its own, under the package's upgrade code.
file(READ "${wxs}" source)
string(REGEX MATCH "UpgradeCode=\"([^\"]+)\"" upgrade_code "${source}")
set(upgrade_code "${CMAKE_MATCH_1}")
string(UUID product_code NAMESPACE "${upgrade_code}" NAME "Rechner ${VERSION}" TYPE SHA1 UPPER)

string(REGEX REPLACE "\\.msi$" ".files" files "${OUTPUT}")
file(REMOVE_RECURSE "${files}")
file(MAKE_DIRECTORY "${files}")
foreach(program IN LISTS PROGRAMS)
    get_filename_component(name "${program}" NAME)
    execute_process(COMMAND "${STRIP}" -o "${files}/${name}" "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY ${TEXTS} DESTINATION "${files}")
file(GLOB staged "${files}/*")
execute_process(COMMAND touch -d "@${epoch}" ${staged} COMMAND_ERROR_IS_FATAL ANY)

# The programs' parts of rechner.wxs, and their names as a German list.
set(parts "${OUTPUT}.wxi")
file(REMOVE_RECURSE "${parts}")
set(program_files "<Include>\n")
set(program_shortcuts "<Include>\n")
set(names "")
foreach(program shortcut IN ZIP_LISTS PROGRAMS SHORTCUTS)
    if(program STREQUAL "" OR shortcut STREQUAL "")
        message(FATAL_ERROR "build_msi.cmake: PROGRAMS and SHORTCUTS differ in length")
    endif()
    get_filename_component(file "${program}" NAME)
    get_filename_component(name "${program}" NAME_WE)
    string(SUBSTRING "${name}" 0 1 first)
    string(SUBSTRING "${name}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(title "${first}${rest}")
    list(APPEND names "${title}")
    string(APPEND program_files "  <File Id=\"${file}\" Source=\"$(var.Files)/${file}\"/>\n")
    string(APPEND program_shortcuts "  <Shortcut Id=\"${title}Shortcut\" Name=\"${title}\" Target=\"[#${file}]\"\n"
        "            WorkingDirectory=\"INSTALLDIR\" Description=\"${shortcut}\"/>\n")
endforeach()
file(WRITE "${parts}/program-files.wxi" "${program_files}</Include>\n")
file(WRITE "${parts}/program-shortcuts.wxi" "${program_shortcuts}</Include>\n")
list(POP_BACK names last)
list(JOIN names ", " programs)
if(programs STREQUAL "")
    set(programs "${last}")
else()
    string(APPEND programs " und ${last}")
endif()

set(unstamped "${OUTPUT}.unstamped")
file(REMOVE "${unstamped}")
execute_process(
    COMMAND "${WIXL}" --arch x64 -o "${unstamped}"
        -D "Version=${VERSION}" -D "Programs=${programs}" -I "${parts}"
        -D "ProductCode={${product_code}}" -D "Manufacturer=${MANUFACTURER}"
        -D "Files=."
        "${wxs}"
    WORKING_DIRECTORY "${files}"
    COMMAND_ERROR_IS_FATAL ANY)

# The summary: what wixl got wrong or made up. Template: the processor and
# the language, German (wixl always writes 1033, English). 9: the package
# code, 12 and 13: created and last saved.
function(set_summary package package_code)
    set(table "${OUTPUT}.summary/_SummaryInformation.idt")
    file(WRITE "${table}"
        "PropertyId\tValue\r\ni2\tl255\r\n_SummaryInformation\tPropertyId\r\n"
        "2\tInstallationsdatenbank\r\n7\tx64;1031\r\n9\t${package_code}\r\n"
        "12\t${summary_time}\r\n13\t${summary_time}\r\n")
    execute_process(COMMAND "${MSIBUILD}" "${package}" -i _SummaryInformation.idt
        WORKING_DIRECTORY "${OUTPUT}.summary"
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()
set_summary("${unstamped}" "{00000000-0000-0000-0000-000000000000}")
file(SHA256 "${unstamped}" contents)
string(UUID package_code NAMESPACE "${upgrade_code}" NAME "${contents}" TYPE SHA1 UPPER)
set_summary("${unstamped}" "{${package_code}}")
file(REMOVE_RECURSE "${OUTPUT}.summary" "${parts}")
file(RENAME "${unstamped}" "${OUTPUT}")
# Stamped with the commit, as every package (cmake/source_commit.cmake).
include("${SOURCE_DIR}/cmake/source_commit.cmake")
rechner_stamp_packages("${SOURCE_DIR}" "${OUTPUT}")
