# WebAssembly modules as they ship: shrunk by binaryen's wasm-opt (Debian:
# binaryen), without the debug information that Debian's WASI C library
# carries, and transformed with Asyncify so that a read of standard input
# can wait for the user in a browser without blocking the page (src/web/). Only
# the import that reads, fd_read, may pause the module; every other call
# runs through as usual. Under any other WASI runtime Asyncify stays idle,
# so the modules that the tests run are the bytes that the page holds.
find_program(RECHNER_WASM_OPT wasm-opt REQUIRED)
set(rechner_wasm_opt_options
    --strip-debug --strip-producers
    --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read
    -Oz)

function(rechner_wasm_module target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${RECHNER_WASM_OPT}" ${rechner_wasm_opt_options}
            "$<TARGET_FILE:${target}>" -o "$<TARGET_FILE:${target}>"
        COMMENT "Shrinking ${target}.wasm and letting it wait for input in a browser"
        VERBATIM)
endfunction()
