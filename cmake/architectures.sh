# shellcheck shell=bash disable=SC2034 # (sets variables for the scripts that source it)
# The table of Linux architectures (architectures.txt), for bash scripts:
#     source cmake/architectures.sh
# sets `architectures`, the presets in the table's order, and
# `architecture`, each field by preset and column name, such as
# ${architecture[armhf/triplet]}.
architectures=()
declare -A architecture=()
while read -r -a fields; do
    if [[ ${fields[0]-} == "#:" ]]; then
        architecture_columns=("${fields[@]:1}")
    elif [[ ${#fields[@]} -gt 0 && ${fields[0]} != \#* ]]; then
        if [[ ${#fields[@]} -ne ${#architecture_columns[@]} ]]; then
            echo "architectures.txt: '${fields[*]}' has ${#fields[@]} fields, not ${#architecture_columns[@]}" >&2
            return 1
        fi
        architectures+=("${fields[0]}")
        for i in "${!architecture_columns[@]}"; do
            architecture[${fields[0]}/${architecture_columns[i]}]=${fields[i]}
        done
    fi
done <"$(dirname "${BASH_SOURCE[0]}")/architectures.txt"
unset fields i
