#!/bin/bash
# Checks that a Windows program is hardened: loaded at a random address
# (DYNAMIC_BASE, with the relocations that it needs for that), anywhere in
# the 64-bit address space (HIGH_ENTROPY_VA), with data that cannot be
# executed (NX_COMPAT), and with a stack protector in the program's own code.
#
# usage: check_hardening.sh PROGRAM OBJDUMP
set -euo pipefail
program=$1
objdump=$2

# shellcheck source=../expect.sh
source "$(dirname "$0")/../expect.sh"

headers=$("$objdump" -p "$program")
grep -E 'DllCharacteristics|Base Relocation Directory' <<<"$headers"
expect "DYNAMIC_BASE" grep -qE '^[[:space:]]+DYNAMIC_BASE$' <<<"$headers"
expect "HIGH_ENTROPY_VA" grep -qE '^[[:space:]]+HIGH_ENTROPY_VA$' <<<"$headers"
expect "NX_COMPAT" grep -qE '^[[:space:]]+NX_COMPAT$' <<<"$headers"
# Without relocations Windows cannot move the program, whatever the flag says.
expect "relocations" grep -qE 'Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$headers"
# Console::number keeps its digits in a local array: with the stack
# protector it checks the guard and calls __stack_chk_fail.
expect "a stack protector" grep -q '<__stack_chk_fail>' \
    <<<"$("$objdump" -d --disassemble=_ZN7rechner7Console6numberEf "$program")"
exit $failed
