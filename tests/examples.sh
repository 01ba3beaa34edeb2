# shellcheck shell=bash
# Sourced by the scripts that run each program once from where a package
# or an installer put it (.ci/run, packaging/apt, packaging/windows/check_msi.sh)
# and by bench/run. Sets
#   programs                 the programs (cmake/programs.txt)
#   example_input[program]   its worked example's input, as a printf %b format
#   example_result[program]  the last line that the worked example writes,
#                            as a printf %b format
# from the WorkedExample case of each program's table (tests/cases). Fails,
# saying why, when the list of programs cannot be read or is empty, or a
# program has no table or no worked example.

# The bytes of a file (with `last`, only its last line, without its line
# feed) as a printf %b format: printable ASCII as it is, and escapes.
rechner_example_format_() {  # file [last]
    od -An -v -tu1 "$1" | LC_ALL=C awk -v last="${2-}" '
        { for (i = 1; i <= NF; i++) byte[n++] = $i }
        END {
            from = 0
            to = n
            if (last != "") {
                if (to > 0 && byte[to - 1] == 10) to--
                for (from = to; from > 0 && byte[from - 1] != 10; from--) {}
            }
            for (i = from; i < to; i++) {
                c = byte[i]
                if (c == 10) printf "\\n"
                else if (c == 9) printf "\\t"
                else if (c == 13) printf "\\r"
                else if (c == 92) printf "\\\\"
                else if (c >= 32 && c < 127) printf "%c", c
                else printf "\\x%02x", c
            }
        }'
}

# (example_input and example_result are for the scripts that source this.)
# shellcheck disable=SC2034
rechner_examples_() {
    local here list cases program case found
    here=$(dirname "${BASH_SOURCE[0]}")
    list=$here/../cmake/programs.txt
    if [[ ! -r $list ]] || ! list=$(grep -v -e '^#' -e '^$' "$list"); then
        echo "tests/examples.sh: no program in $here/../cmake/programs.txt, or it cannot be read" >&2
        return 1
    fi
    mapfile -t programs <<<"$list"
    declare -gA example_input=() example_result=()
    cases=$(mktemp -d) || return 1
    if ! sh "$here/cases/expand.sh" "$cases"; then
        rm -rf "$cases"
        return 1
    fi
    for program in "${programs[@]}"; do
        found=
        for case in "$cases/$program"/*; do
            if [[ $(cat "$case/name") == WorkedExample/* ]]; then
                example_input[$program]=$(rechner_example_format_ "$case/input")
                example_result[$program]=$(rechner_example_format_ "$case/output" last)
                found=yes
            fi
        done
        if [[ -z $found ]]; then
            echo "tests/examples.sh: no worked example of $program" >&2
            rm -rf "$cases"
            return 1
        fi
    done
    rm -rf "$cases"
}

if ! rechner_examples_; then
    unset -f rechner_examples_ rechner_example_format_
    return 1
fi
unset -f rechner_examples_ rechner_example_format_
