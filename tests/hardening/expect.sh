# shellcheck shell=bash disable=SC2034 # (sets `failed` for the script that sources it)
# Sourced by the check scripts: `expect DESCRIPTION COMMAND...` runs the
# command quietly and says "ok" or "MISSING" for it; a script ends with
# `exit $failed`, which is 1 when anything was missing.
failed=0
expect() {
    local what=$1
    shift
    if "$@" >/dev/null; then
        echo "ok: $what"
    else
        echo "MISSING: $what"
        failed=1
    fi
}
