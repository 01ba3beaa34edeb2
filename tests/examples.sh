# Sourced by the scripts that run each program once from where a package
# or an installer put it (.ci/run, packaging/apt, packaging/windows/check_msi.sh)
# and by bench/run: the programs (cmake/programs.txt), and each one's
# worked example, its input and the last line it writes, both as printf %b
# formats. A program without an example is an error.
mapfile -t programs < <(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/../cmake/programs.txt")
declare -A example_input=([kindergeld]='3\n30000\n' [porto]='150\n' [verbrauch]='450\n36\n')
declare -A example_result=([kindergeld]='Kindergeld:\t\t420' [porto]='Rechnungsbetrag:\t153'
    [verbrauch]='Durchschnittlicher Verbrauch auf 100 km:\t8')
for program in "${programs[@]}"; do
    if [[ -z ${example_input[$program]-} || -z ${example_result[$program]-} ]]; then
        echo "tests/examples.sh: no worked example of $program" >&2
        return 1
    fi
done
unset program
