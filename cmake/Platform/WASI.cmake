# The WebAssembly System Interface, which CMake does not know of itself:
# programs are .wasm modules, and every library is static.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
