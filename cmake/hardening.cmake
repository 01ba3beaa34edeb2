# How the programs are hardened, on every system, under one switch,
# RECHNER_HARDEN (on by default for every build for Linux and Windows but a
# debug build: also for the build type None, with which distributions'
# tools, such as Debian's debhelper, pass flags of their own).
# Included by the top-level CMakeLists.txt; sets
#   rechner_hardening_compile_options  for the programs and all they link
#   rechner_hardening_link_options     for the programs
#   rechner_hardening_claims           what a hardened program carries,
#                                      which tests/hardening/check_hardening.sh checks
#   rechner_pie                        whether the Linux programs are
#                                      position independent
include("${CMAKE_CURRENT_LIST_DIR}/architectures.cmake")

if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_SYSTEM_NAME MATCHES "^(Linux|Windows)$")
    set(rechner_harden_default ON)
else()
    set(rechner_harden_default OFF)
endif()
option(RECHNER_HARDEN "Build hardened programs (Linux, Windows)" ${rechner_harden_default})

set(rechner_hardening_compile_options "")
set(rechner_hardening_link_options "")
set(rechner_hardening_claims "")
set(rechner_pie OFF)
if(NOT RECHNER_HARDEN)
    return()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # As distributions build theirs: a stack protector, fortified C library
    # calls, stack clash protection, control-flow protection where the
    # processor has it, position independence, relocations bound at start
    # and then made read-only, and a non-executable stack. What each
    # processor allows is in the table of architectures.
    rechner_architecture(cpu "${CMAKE_SYSTEM_PROCESSOR}" target)
    set(rechner_hardening_compile_options
        -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -fstack-clash-protection)
    set(rechner_hardening_claims relro nx-stack stack-protector fortify)
    if(NOT target_FOUND)
        message(STATUS "${CMAKE_SYSTEM_PROCESSOR} is not in ${rechner_architecture_table}: "
            "its programs are hardened with what every processor has")
    elseif(target_clash STREQUAL "yes")
        list(APPEND rechner_hardening_claims stack-clash)
    endif()
    if(target_cfi STREQUAL "cet")
        list(APPEND rechner_hardening_compile_options -fcf-protection)
        list(APPEND rechner_hardening_claims cet-compiled)
    elseif(target_cfi STREQUAL "bti")
        list(APPEND rechner_hardening_compile_options -mbranch-protection=standard)
        list(APPEND rechner_hardening_claims bti-compiled)
    endif()
    # A static program is position independent only where the C library
    # ships the start-up code for static-pie (rcrt1.o); elsewhere it is
    # linked static at fixed addresses, with every other protection.
    set(rechner_pie ON)
    if(RECHNER_STATIC)
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=rcrt1.o
            OUTPUT_VARIABLE static_pie_start OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${static_pie_start}")
            set(has_static_pie yes)
        else()
            set(has_static_pie no)
        endif()
        if(target_FOUND AND NOT target_pie STREQUAL has_static_pie)
            message(FATAL_ERROR "${rechner_architecture_table} says static-pie '${target_pie}' for "
                "${target_preset}, but ${CMAKE_CXX_COMPILER}'s C library says '${has_static_pie}'")
        endif()
        if(has_static_pie STREQUAL "no")
            set(rechner_pie OFF)
        endif()
    endif()
    if(RECHNER_STATIC AND rechner_pie)
        list(APPEND rechner_hardening_link_options -static-pie)
        list(APPEND rechner_hardening_claims static-pie bind-now)
    elseif(RECHNER_STATIC)
        list(APPEND rechner_hardening_link_options -static)
        list(APPEND rechner_hardening_claims static)
    else()
        list(APPEND rechner_hardening_link_options -pie)
        list(APPEND rechner_hardening_claims dynamic-pie bind-now)
    endif()
    list(APPEND rechner_hardening_link_options -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
elseif(WIN32)
    # A stack protector and fortified C library calls (-D_FORTIFY_SOURCE=2,
    # the highest level MinGW-w64's headers know), from GCC's libssp, linked
    # statically like everything else; address-space randomisation with
    # high-entropy addresses, and no execution of data (binutils' defaults,
    # made explicit here). libssp would take its stack guard from
    # CryptGenRandom, which is in ADVAPI32.dll: every program would import
    # and load that at every start. src/common/stack_protector_windows.cpp sets
    # the guard up without it, so the programs still import nothing but
    # KERNEL32.dll and msvcrt.dll.
    set(rechner_hardening_compile_options -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    set(rechner_hardening_link_options
        -fstack-protector-strong LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
    set(rechner_hardening_claims stack-protector fortify dynamic-base high-entropy-va nx-compat)
else()
    message(FATAL_ERROR "RECHNER_HARDEN: no hardening is known for ${CMAKE_SYSTEM_NAME}; "
        "configure with -DRECHNER_HARDEN=OFF")
endif()
