about=".ci/run itself, on small stages of its own: side by side, apart, after what they need, a failure, the machine's state; nothing left by a stage's end, a timed kill, or INT, TERM and HUP; and the products that CI's jobs hand on: of each stage's tar only what this checkout declares that the stage makes, nothing that two tars hold, nothing outside build/"
shares=(mounts-piuparts mounts-reprotest)  # (its own runs of .ci/run watch the machine's mounts, which release and reproducible make while they run)
packages=(git)

run_stage() {
    .ci/tests/run_test.sh
    .ci/tests/take_products_test.sh
}
