#!/bin/bash
# Checks that a program is built the way distributions harden theirs:
# position independent (static-pie, or a PIE linked dynamically) with
# relocations bound at start (BIND_NOW), or static at fixed addresses where
# the C library cannot do static-pie; read-only relocations (RELRO), a stack
# that is not executable, and a stack protector in the program's own code.
#
# usage: check_hardening.sh PROGRAM static-pie|static|dynamic READELF OBJDUMP
set -euo pipefail
program=$1
linking=$2
readelf=$3
objdump=$4

# shellcheck source=expect.sh
source "$(dirname "$0")/expect.sh"

kind=$(file -b "$program")
echo "$program: $kind"
segments=$("$readelf" -lW "$program")
dynamic=$("$readelf" -dW "$program")
case $linking in
    static-pie)
        expect "static-pie linked" grep -q 'static-pie linked' <<<"$kind"
        ;;
    static)
        # Where the C library has no static-pie start-up code: fixed
        # addresses, nothing loaded at run time, nothing to bind.
        expect "statically linked" grep -q 'statically linked' <<<"$kind"
        ;;
    dynamic)
        expect "a dynamically linked PIE" grep -q 'pie executable.*dynamically linked' <<<"$kind"
        ;;
esac
if [[ $linking != static ]]; then
    expect "BIND_NOW" grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic"
    expect "PIE" grep -qE 'FLAGS_1.*PIE' <<<"$dynamic"
fi
expect "GNU_RELRO" grep -q GNU_RELRO <<<"$segments"
expect "a non-executable stack" grep -qE 'GNU_STACK.* RW  ' <<<"$segments"
# Console::number keeps its digits in a local array: with the stack
# protector it checks the canary and calls __stack_chk_fail.
expect "a stack protector" grep -q __stack_chk_fail \
    <<<"$("$objdump" -d --disassemble=_ZN7rechner7Console6numberEf "$program")"
exit $failed
