# Cross-building the calculators for another Linux processor on a Debian
# machine, with one of Debian's cross compilers (g++-<triplet>), chosen by
# RECHNER_CROSS_TRIPLET:
#
#   aarch64-linux-gnu      64-bit ARM            qemu-aarch64
#   arm-linux-gnueabihf    32-bit ARM, hard float qemu-arm
#   i686-linux-gnu         32-bit x86 (x87)      qemu-i386
#   powerpc64le-linux-gnu  64-bit POWER, LE      qemu-ppc64le
#   riscv64-linux-gnu      64-bit RISC-V         qemu-riscv64
#   s390x-linux-gnu        IBM Z, big-endian     qemu-s390x
#
# Programs built here run under QEMU's user mode emulation (Debian:
# qemu-user), which finds the target's C library for dynamically linked
# programs, such as the tests, in the cross compiler's sysroot.
if(NOT RECHNER_CROSS_TRIPLET)
    message(FATAL_ERROR "Set RECHNER_CROSS_TRIPLET to the cross compiler's triplet, such as i686-linux-gnu")
endif()
# try_compile projects read this file again and need the triplet too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RECHNER_CROSS_TRIPLET)

set(rechner_cross_processors
    aarch64-linux-gnu aarch64 aarch64
    arm-linux-gnueabihf armv7l arm
    i686-linux-gnu i686 i386
    powerpc64le-linux-gnu ppc64le ppc64le
    riscv64-linux-gnu riscv64 riscv64
    s390x-linux-gnu s390x s390x)
list(FIND rechner_cross_processors "${RECHNER_CROSS_TRIPLET}" index)
if(index LESS 0)
    message(FATAL_ERROR "No processor known for the triplet ${RECHNER_CROSS_TRIPLET}")
endif()
math(EXPR processor_index "${index} + 1")
math(EXPR emulator_index "${index} + 2")
list(GET rechner_cross_processors ${processor_index} processor)
list(GET rechner_cross_processors ${emulator_index} emulator)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})

set(CMAKE_C_COMPILER ${RECHNER_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RECHNER_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${RECHNER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${emulator} -L /usr/${RECHNER_CROSS_TRIPLET})
