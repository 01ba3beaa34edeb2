# WebAssembly modules as they ship: shrunk by binaryen's wasm-opt (Debian:
# binaryen), without the debug information that Debian's WASI C library
# carries.
find_program(RECHNER_WASM_OPT wasm-opt REQUIRED)
set(rechner_wasm_opt_options --strip-debug --strip-producers -Oz)

function(rechner_wasm_module target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${RECHNER_WASM_OPT}" ${rechner_wasm_opt_options}
            "$<TARGET_FILE:${target}>" -o "$<TARGET_FILE:${target}>"
        COMMENT "Shrinking ${target}.wasm"
        VERBATIM)
endfunction()
