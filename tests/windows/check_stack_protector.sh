#!/bin/bash
# Runs stack_protector_test.cpp's cases: the guard is random and new in
# every run, and an overrun of a local array or of a memcpy's target ends
# the process with STATUS_STACK_BUFFER_OVERRUN before anything else runs.
#
# usage: check_stack_protector.sh PROGRAM LAUNCHER...
set -euo pipefail
program=$1
shift

# shellcheck source=../hardening/expect.sh
source "$(dirname "$0")/../hardening/expect.sh"

first=$("$@" "$program" guard </dev/null | tr -d '\r')
second=$("$@" "$program" guard </dev/null | tr -d '\r')
echo "guards: $first, $second"
expect "a guard is set" test -n "$first" -a "$first" != 0000000000000000
expect "every run has its own" test "$first" != "$second"
expect "its lowest byte is zero" test "${first: -2}" = 00
# 0xC0000409, of which Wine hands on the lowest byte.
overrun=$((0xC0000409 & 255))
for what in stack fortify; do
    status=0
    output=$("$@" "$program" "$what" </dev/null 2>&1) || status=$?
    echo "$what: status $status"
    expect "$what: an overrun ends the program" test "$status" = "$overrun"
    expect "$what: and nothing after it runs" test "${output/not stopped/}" = "$output"
done
exit $failed
