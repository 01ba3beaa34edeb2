# Building the calculators as WebAssembly: WASI (preview 1) command modules
# for any WASI runtime, and for the browser page (src/web/), with Debian's
# clang, lld and WASI C library (Debian: clang-14 lld-14 wasi-libc
# libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32). Modules built here run
# under Node's WASI through src/web/run-wasi.mjs (Debian: nodejs).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake has no platform file for WASI of its own.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/..")

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Debian's C++ runtime for WASI has no exception support; nothing here,
# GoogleTest included, may throw.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Node, without a word of its own on standard error; the module's exit
# status is Node's.
cmake_path(SET rechner_wasi_launcher NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../src/web/run-wasi.mjs")
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings "${rechner_wasi_launcher}")
# Node opens /dev/null on a closed standard stream before any program
# starts, so a module never sees one closed.
set(RECHNER_CLOSED_STREAMS_HIDDEN
    "Node opens /dev/null on a closed standard stream before the module starts")
