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
all_stages=(lint native sanitize fuzz "${linux_stages[@]}" windows web debian release reproducible)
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
# patterns of paths), and the function run_stage. The Linux cross builds
# share linux.sh, which reads the architecture from `stage`.
define() {  # stage
    stage=$1
    about="" packages=() needs=() products=()
    local file=$stages_folder/$stage.sh
    [[ -f $file || $stage != linux-* ]] || file=$stages_folder/linux.sh
    # shellcheck source=/dev/null
    source "$file"
}
field() {  # stage field: the field of the stage's definition, a word a line
    (
        define "$1"
        case $2 in
            about) echo "$about" ;;
            packages) printf '%s\n' "${packages[@]}" ;;
            needs) printf '%s\n' "${needs[@]}" ;;
            products) printf '%s\n' "${products[@]}" ;;
        esac
    )
}

# The version, as the build has it (NEWS.md's newest entry).
version=$(sed -n 's/^## \([0-9][0-9.]*\) .*/\1/p' NEWS.md | head -n 1)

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
# Ends what a stage left running, though it left the stage's process
# group (a browser that puppeteer starts, gpg's agent), then removes the
# stage's scratch folder.
end_stage() {  # folder
    local environ pid left=0
    for environ in /proc/[0-9]*/environ; do
        if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "RECHNER_CI_SCRATCH=$1"; then
            pid=${environ#/proc/}
            kill -KILL "${pid%/environ}" 2>/dev/null && left=$((left + 1))
        fi
    done
    if ((left > 0)); then
        echo "ended $left processes that the stage left running"
    fi
    rm -rf "$1"
}

# A throwaway signing key for this stage, in a GnuPG home of its own
# (GNUPGHOME, RECHNER_SIGNING_KEY), unless RECHNER_SIGNING_KEY names one.
with_throwaway_key() {
    [[ -z ${RECHNER_SIGNING_KEY-} ]] || return 0
    export GNUPGHOME=$scratch/gnupg
    mkdir -m 700 "$GNUPGHOME"
    gpg --batch --quiet --passphrase '' --quick-gen-key 'Rechner CI <ci@rechner.invalid>' ed25519 sign never
    RECHNER_SIGNING_KEY=$(gpg --batch --with-colons --list-secret-keys | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -n 1)
    export RECHNER_SIGNING_KEY
    trap 'gpgconf --kill gpg-agent' EXIT
}
