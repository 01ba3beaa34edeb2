# Checks that a Windows program imports no DLL but the system's own: it must
# run from a folder of its own, with nothing installed beside it.
#
# cmake -DOBJDUMP=... -DPROGRAM=... -DALLOWED="KERNEL32.dll;msvcrt.dll" -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
    OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "${PROGRAM} shows no import table")
endif()
string(TOLOWER "${ALLOWED}" allowed)
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll_lower)
    if(NOT dll_lower IN_LIST allowed)
        message(FATAL_ERROR "${PROGRAM} imports ${dll}; only ${ALLOWED} may be imported")
    endif()
    message(STATUS "imports ${dll}")
endforeach()
