# Cross-building the calculators for 64-bit Windows on a Debian machine, with
# MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix or its win32 flavour).
# The programs link against the C runtime that every Windows has (msvcrt)
# and nothing else of their own: each .exe is one self-contained file.
# Programs built here run under Wine (Debian: wine), with a Wine prefix of
# the build's own and without Wine's menu builder, so that nothing is written
# to the home folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread go into every executable, tests
# included, instead of DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(RECHNER_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(RECHNER_WINE_ENVIRONMENT
    WINEPREFIX=${RECHNER_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${RECHNER_WINE_ENVIRONMENT} wine)
