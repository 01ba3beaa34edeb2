#!/bin/bash
# Checks that a hardened program carries what its build claims for it
# (cmake/hardening.cmake): one check for each claim, and a claim that this
# script does not know is an error.
#
# usage: check_hardening.sh --objdump OBJDUMP [--readelf READELF] [--nm NM]
#            [--probe OBJECT --unprobed OBJECT] PROGRAM CLAIM...
#
#   static-pie, static, dynamic-pie
#            how the program is linked (Linux): static-pie or a PIE linked
#            dynamically (both position independent), or static at fixed
#            addresses where the C library has no static-pie start-up code
#   bind-now relocations bound at start (BIND_NOW), so that RELRO covers them
#   relro    relocations made read-only after start (GNU_RELRO)
#   nx-stack a stack that is not executable (GNU_STACK without X)
#   stack-protector
#            the program's own code checks its stack canary:
#            Console::number keeps its digits in a local array
#   fortify  a copy of unknown size into an array of known size, in the
#            probe (hardening_probe.cpp, compiled with the programs' flags),
#            goes through __memcpy_chk
#   stack-clash
#            the probe's 64 KiB stack frame is probed: its code differs from
#            the same code compiled without stack clash protection
#   cet-compiled, bti-compiled
#            control-flow protection instructions in the program (endbr on
#            x86; pointer authentication or a BTI landing pad on arm64),
#            but not in force: the program lacks the IBT/SHSTK or BTI
#            property that would make the kernel enforce it (the C
#            library's start-up files and static library are not marked)
#   dynamic-base, high-entropy-va, nx-compat
#            Windows: loaded at a random address (with the relocations that
#            this needs), anywhere in the 64-bit address space, with data
#            that cannot be executed
set -euo pipefail

# shellcheck source=expect.sh
source "$(dirname "$0")/expect.sh"

readelf='' objdump='' nm='' probe='' unprobed=''
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --readelf) readelf=$2 ;;
        --objdump) objdump=$2 ;;
        --nm) nm=$2 ;;
        --probe) probe=$2 ;;
        --unprobed) unprobed=$2 ;;
        *) echo "check_hardening.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [[ $# -lt 2 || -z $objdump ]]; then
    echo "usage: check_hardening.sh --objdump OBJDUMP [--readelf READELF] [--nm NM] [--probe OBJECT --unprobed OBJECT] PROGRAM CLAIM..." >&2
    exit 2
fi
program=$1
shift

# Each claim, and the tools that its check needs besides objdump.
declare -A needs=(
    [static-pie]='' [static]='' [dynamic-pie]='' [bind-now]=readelf [relro]=readelf [nx-stack]=readelf
    [stack-protector]='' [fortify]="nm probe" [stack-clash]="probe" [cet-compiled]=readelf
    [bti-compiled]=readelf [dynamic-base]='' [high-entropy-va]='' [nx-compat]=''
)
declare -A given=([readelf]=$readelf [nm]=$nm [probe]=${probe:+${unprobed}})  # the probe: both objects
for claim in "$@"; do
    if [[ -z ${needs[$claim]+known} ]]; then
        echo "check_hardening.sh: unknown claim '$claim'" >&2
        exit 2
    fi
    for tool in ${needs[$claim]}; do
        if [[ -z ${given[$tool]} ]]; then
            echo "check_hardening.sh: the claim $claim needs --$tool" >&2
            exit 2
        fi
    done
done

kind() { file -b "$program"; }
segments() { "$readelf" -lW "$program"; }
dynamic() { "$readelf" -dW "$program"; }
notes() { "$readelf" -nW "$program"; }
headers() { "$objdump" -p "$program"; }
# A function's instructions, without their addresses.
instructions() {  # file function
    "$objdump" -d --no-show-raw-insn --disassemble="$2" "$1" |
        sed -n "/<$2>:\$/,/^\$/p" | sed 's/^ *[0-9a-f]*:[[:space:]]*//'
}
# Whether the probe's large frame is compiled otherwise with stack clash
# protection than without.
probed() {
    local with without
    with=$(instructions "$probe" rechner_probe_large_frame)
    without=$(instructions "$unprobed" rechner_probe_large_frame)
    [[ -n $with && $with != "$without" ]]
}
absent() { ! grep -qE "$1"; }

echo "$program: $*"
for claim in "$@"; do
    case $claim in
        static-pie) expect "static-pie linked" grep -q 'static-pie linked' <<<"$(kind)" ;;
        static) expect "statically linked" grep -q 'statically linked' <<<"$(kind)" ;;
        dynamic-pie) expect "a dynamically linked PIE" grep -q 'pie executable.*dynamically linked' <<<"$(kind)" ;;
        bind-now)
            expect "BIND_NOW" grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$(dynamic)"
            expect "PIE" grep -qE 'FLAGS_1.*PIE' <<<"$(dynamic)"
            ;;
        relro) expect "GNU_RELRO" grep -q GNU_RELRO <<<"$(segments)" ;;
        nx-stack) expect "a non-executable stack" grep -qE 'GNU_STACK.* RW  ' <<<"$(segments)" ;;
        stack-protector)
            expect "a stack protector" grep -q '__stack_chk_fail' \
                <<<"$(instructions "$program" _ZN7rechner7Console6numberEf)"
            ;;
        fortify)
            expect "fortified copies (__memcpy_chk)" grep -qw __memcpy_chk <<<"$("$nm" "$probe")"
            ;;
        stack-clash)
            expect "a large stack frame probed" probed
            ;;
        cet-compiled)
            expect "endbr instructions" grep -qE '^endbr(32|64)' <<<"$(instructions "$program" main)"
            expect "no IBT/SHSTK property (CET not in force)" absent 'x86 feature:.*(IBT|SHSTK)' <<<"$(notes)"
            ;;
        bti-compiled)
            expect "pointer authentication or BTI landing pads" grep -qE '^(paciasp|bti)' \
                <<<"$(instructions "$program" main)"
            expect "no BTI property (BTI not in force)" absent 'AArch64 feature:.*BTI' <<<"$(notes)"
            ;;
        dynamic-base)
            expect "DYNAMIC_BASE" grep -qE '^[[:space:]]+DYNAMIC_BASE$' <<<"$(headers)"
            # Without relocations Windows cannot move the program, whatever the flag says.
            expect "relocations" grep -qE 'Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory' \
                <<<"$(headers)"
            ;;
        high-entropy-va) expect "HIGH_ENTROPY_VA" grep -qE '^[[:space:]]+HIGH_ENTROPY_VA$' <<<"$(headers)" ;;
        nx-compat) expect "NX_COMPAT" grep -qE '^[[:space:]]+NX_COMPAT$' <<<"$(headers)" ;;
        *)
            echo "check_hardening.sh: no check for the claim '$claim'" >&2
            exit 2
            ;;
    esac
done
exit $failed
