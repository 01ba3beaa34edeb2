about="the number reader fuzzed with libFuzzer for a minute, from its seed corpus"
cores=2  # (a build four at a time, then the fuzzer on one core for a minute)
packages=(cmake make clang libclang-rt-14-dev git)

run_stage() {
    cmake --workflow --preset fuzz
    mkdir "$scratch/corpus"
    build/fuzz/bin/number_reader_fuzz -max_total_time=60 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/ "$scratch/corpus" tests/fuzz/corpus
}
