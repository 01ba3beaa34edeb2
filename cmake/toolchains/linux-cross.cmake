# Cross-building the calculators for another Linux processor on a Debian
# machine, with one of Debian's cross compilers (g++-<triplet>). Which one
# RECHNER_ARCHITECTURE says: the name of an architecture's preset in the
# table of architectures (../architectures.txt), such as armhf; the table
# gives its triplet, its processor and its emulator.
#
# Programs built here run under QEMU's user mode emulation (Debian:
# qemu-user), which finds the target's C library for dynamically linked
# programs, such as the tests, in the cross compiler's sysroot.
include("${CMAKE_CURRENT_LIST_DIR}/../architectures.cmake")
if(NOT RECHNER_ARCHITECTURE)
    message(FATAL_ERROR "Set RECHNER_ARCHITECTURE to an architecture of ${rechner_architecture_table}, such as armhf")
endif()
# try_compile projects read this file again and need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RECHNER_ARCHITECTURE)

rechner_architecture(preset "${RECHNER_ARCHITECTURE}" target)
if(NOT target_FOUND)
    message(FATAL_ERROR "${rechner_architecture_table} has no architecture ${RECHNER_ARCHITECTURE}")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${target_cpu})

set(CMAKE_C_COMPILER ${target_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${target_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${target_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run on the oldest processor that the programs are for.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${target_qemu} -L /usr/${target_triplet})
if(NOT target_oldest STREQUAL "-")
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${target_oldest})
endif()
