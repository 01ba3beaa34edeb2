# shellcheck shell=bash disable=SC2034 # (sets variables for .ci/run and the stages)
# What .ci/run and its stages share, sourced from the project's root:
# the stages and their definitions, and the checks that several stages
# make of what a package holds.

# The Linux architectures (architectures, architecture[<preset>/<column>]),
# and the programs with their worked examples.
source cmake/architectures.sh
source tests/examples.sh

# The stages, in the order of a whole run: one per Linux architecture that
# is cross-built.
linux_stages=()
for preset in "${architectures[@]}"; do
    [[ $preset == release ]] || linux_stages+=("linux-$preset")  # (release: the native stage)
done
all_stages=(lint driver native sanitize fuzz "${linux_stages[@]}" windows web browsers debian rebuild release reproducible)
# Another folder of stages (RECHNER_CI_STAGES, for .ci/run's own tests):
# its files NAME.sh, in the order of their names.
stages_folder=.ci/stages
if [[ -n ${RECHNER_CI_STAGES-} ]]; then
    stages_folder=$RECHNER_CI_STAGES
    all_stages=()
    for file in "$stages_folder"/*.sh; do
        if [[ -f $file ]]; then
            file=${file##*/}
            all_stages+=("${file%.sh}")
        fi
    done
fi
known() {  # name: whether it is a stage
    local name
    for name in "${all_stages[@]}"; do
        [[ $name != "$1" ]] || return 0
    done
    return 1
}

# A stage's definition, in this shell: about (what it does, one line),
# packages (the Debian packages it needs), needs (the stages whose
# products it uses), products (what it leaves for them: paths, or
# patterns of paths), shares (what it uses that no other stage may use at
# the same time: a port, chroots, a folder; .ci/run never runs two stages
# that share a name at once), cores (about how many cores it keeps busy:
# .ci/run runs stages side by side as long as their cores add up to no
# more than the machine's), seconds (about how long it runs, where that is
# far from a minute a core: .ci/run orders the stages by it until it has
# a time of their own), and the function run_stage. The Linux cross builds
# share linux.sh, which reads the architecture from `stage`.
define() {  # stage
    stage=$1
    about="" packages=() needs=() products=() shares=() cores=1 seconds=""
    local file=$stages_folder/$stage.sh
    [[ -f $file || $stage != linux-* ]] || file=$stages_folder/linux.sh
    # shellcheck source=/dev/null
    source "$file"
}
field() {  # stage field: the field of the stage's definition, a word a line
    (
        define "$1"
        words() { ((! $#)) || printf '%s\n' "$@"; }
        case $2 in
            about) echo "$about" ;;
            packages) words "${packages[@]}" ;;
            needs) words "${needs[@]}" ;;
            products) words "${products[@]}" ;;
            shares) words "${shares[@]}" ;;
            cores) echo "$cores" ;;
            seconds) echo "${seconds:-$((60 * cores))}" ;;
        esac
    )
}

# The version, as the build has it (NEWS.md's newest entry; the lint stage
# says what is wrong with it, if anything).
version=$(packaging/version.sh 2>/dev/null) || version=""

# Each program once through a pipe, from where a package put it: its
# worked example, whose last line must be the result. Programs of another
# system run through a launcher; Windows ends its lines with CR LF.
check_programs() {  # [--suffix S] [--crlf] folder [launcher...]
    local suffix="" line_end="" program last
    while [[ $1 == --* ]]; do
        case $1 in
            --suffix) suffix=$2; shift 2 ;;
            --crlf) line_end=$'\r'; shift ;;
        esac
    done
    local folder=$1
    shift
    for program in "${programs[@]}"; do
        last=$(printf '%b' "${example_input[$program]}" | "$@" "$folder/$program$suffix" | tail -n 1)
        if [[ $last != "$(printf '%b' "${example_result[$program]}")$line_end" ]]; then
            echo "$folder/$program$suffix wrote '$last', expected '${example_result[$program]}'"
            return 1
        fi
        echo "$program$suffix from $folder: ok"
    done
}

unpack() {  # archive folder: unpacks the archive into the folder, lists it
    mkdir -p "$2"
    (cd "$2" && cmake -E tar xf "$1")
    (cd "$2" && find . -type f | LC_ALL=C sort)
}

# The stage's folder for scratch files (made and removed by .ci/run, which
# outlives a stage that was killed), which every process of the stage has
# in its environment.
scratch=${RECHNER_CI_SCRATCH-}
# A stage's processes: those of its session (.ci/run starts each stage in
# a session of its own, whose id is the stage's first process's), also
# one that left the stage's process group or dropped its environment (env
# -i); and those with the stage's scratch folder in their environment,
# also one that left the session (a browser that puppeteer starts, gpg's
# agent). Not this shell, nor a process that has ended (a zombie).
stage_processes() {  # folder session
    local stat line fields pid
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        # (pid (command) state ppid pgrp session ...: the command may
        # hold spaces and parentheses.)
        # shellcheck disable=SC2206 # (split into its fields)
        fields=(${line##*) })
        pid=${stat#/proc/}
        pid=${pid%/stat}
        [[ ${fields[3]} != "$2" || ${fields[0]} == Z || $pid == "$$" ]] || echo "$pid"
    done
    grep -lsxzF "RECHNER_CI_SCRATCH=$1" /proc/[0-9]*/environ | while IFS=/ read -r _ _ pid _; do
        [[ $pid == "$$" || $(cut -d ' ' -f 3 "/proc/$pid/stat" 2>/dev/null) == Z ]] || echo "$pid"
    done
}
# Ends what a stage left running (SIGKILL, until none is left: what one
# starts while it is ended is found the next time), then removes the
# stage's scratch folder.
end_stage() {  # folder session
    local pids round left=0
    for round in {1..50}; do
        mapfile -t pids < <(stage_processes "$1" "$2" | sort -u)
        ((${#pids[@]})) || break
        kill -KILL "${pids[@]}" 2>/dev/null || true
        ((round > 1)) || left=${#pids[@]}
        sleep 0.05
    done
    if ((left > 0)); then
        echo "ended $left processes that the stage left running"
    fi
    # (Not into a mount left in it: what it shows is not the stage's to remove.)
    rm -rf --one-file-system "$1"
}
