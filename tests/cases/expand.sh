#!/bin/sh
# Expands tables of cases (README.md here) into plain files, one folder a
# case, for the tests that run them:
#
#     OUTPUT-FOLDER/<program>/<n>/name     Suite/Name
#                                 input    the bytes typed
#                                 output   the bytes written to standard output
#                                 errors   the bytes written to standard error
#                                 status   the exit status, in decimal
#                                 pause    waits, ends, or nothing
#
# with n = 1, 2, ... in the table's order; no file ends in a line feed of
# its own. Each <program> folder is made anew. Nothing is written unless
# every table is well formed.
#
# usage: expand.sh OUTPUT-FOLDER [TABLE...]
# A table is named <program>.cases; without tables, the table of every
# program of cmake/programs.txt, from this folder.
set -eu
fail() {
    printf '%s: %s\n' "$0" "$*" >&2
    exit 1
}
[ $# -ge 1 ] || {
    echo "usage: $0 OUTPUT-FOLDER [TABLE...]" >&2
    exit 2
}
out=$1
shift
here=$(dirname "$0")
if [ $# -eq 0 ]; then
    list=$here/../../cmake/programs.txt
    if [ ! -f "$list" ] || [ ! -r "$list" ]; then
        fail "cannot read the list of programs $list"
    fi
    programs=$(grep -v -e '^#' -e '^$' "$list") || fail "no program in $list"
    for program in $programs; do
        [ -f "$here/$program.cases" ] || fail "no table of cases for $program: $here/$program.cases"
        set -- "$@" "$here/$program.cases"
    done
fi
tables=0
for table; do
    case $table in
        *.cases) ;;
        *) fail "$table: the table of a program is named <program>.cases" ;;
    esac
    if [ ! -f "$table" ] || [ ! -r "$table" ]; then
        fail "cannot read the table $table"
    fi
    # (awk takes an operand of the form name=value for an assignment.)
    case $table in
        /* | ./* | ../*) set -- "$@" "$table" ;;
        *) set -- "$@" "./$table" ;;
    esac
    tables=$((tables + 1))
done
shift "$tables"

# Byte for byte, whatever the locale.
EXPAND_OUT=$out EXPAND_NAME=$0 LC_ALL=C exec awk '
function fail(message) {
    printf "%s: %s\n", ENVIRON["EXPAND_NAME"], message > "/dev/stderr"
    failed = 1
    exit 1
}
function fail_at(table, line, message) { fail(table ":" line ": " message) }
# A shell word that stands for `text`.
function quoted(text,    result, at) {
    result = ""
    while ((at = index(text, "\047")) > 0) {
        result = result substr(text, 1, at - 1) "\047\\\047\047"
        text = substr(text, at + 1)
    }
    return "\047" result text "\047"
}
# The bytes that a value of the table stands for.
function decoded(field, text,    result, at, c) {
    result = ""
    while ((at = index(text, "\\")) > 0) {
        result = result substr(text, 1, at - 1)
        c = substr(text, at + 1, 1)
        if (c == "n") {
            result = result "\n"
        } else if (c == "t") {
            result = result "\t"
        } else if (c == "r") {
            result = result "\r"
        } else if (c == "\\") {
            result = result "\\"
        } else if (c == "x" && substr(text, at + 2, 2) ~ /^[0-9A-Fa-f][0-9A-Fa-f]$/) {
            result = result byte[tolower(substr(text, at + 2, 2))]
            at += 2
        } else {
            fail_at(case_table, line_of[field], "\\" c " in " field " is no escape (\\n \\t \\r \\\\ \\xHH are)")
        }
        text = substr(text, at + 2)
    }
    return result text
}
# Takes in the paragraph just read, if any, as the next case of its table.
function take_case(    table, name, n, field, status) {
    if (!in_case) {
        return
    }
    in_case = 0
    table = case_table
    if (!("Case" in value)) {
        fail_at(table, first_line, "a case without a Case field")
    }
    name = value["Case"]
    if (name !~ /^[A-Za-z0-9_]+\/[A-Za-z0-9_]+$/) {
        fail_at(table, line_of["Case"], "the case \"" name "\" is not named Suite/Name (letters, digits, _)")
    }
    if ((table, name) in case_line) {
        fail_at(table, line_of["Case"], "a second case " name " (the first is at line " case_line[table, name] ")")
    }
    case_line[table, name] = line_of["Case"]
    if (!("Output" in value)) {
        fail_at(table, first_line, "the case " name " has no Output field")
    }
    status = ("Status" in value) ? value["Status"] : "0"
    if (status !~ /^[0-9]+$/ || status + 0 > 255) {
        fail_at(table, line_of["Status"], "the Status of " name " is not an exit status (0 to 255)")
    }
    if ("Pause" in value && value["Pause"] != "waits" && value["Pause"] != "ends") {
        fail_at(table, line_of["Pause"], "the Pause of " name " is neither waits nor ends")
    }
    n = ++cases[table]
    field_of[table, n, "name"] = name
    field_of[table, n, "input"] = decoded("Input", value["Input"])
    field_of[table, n, "output"] = decoded("Output", value["Output"])
    field_of[table, n, "errors"] = decoded("Errors", value["Errors"])
    field_of[table, n, "status"] = status + 0
    field_of[table, n, "pause"] = value["Pause"]
    if (name ~ /^WorkedExample\//) {
        worked[table]++
    }
    for (field in value) {
        delete value[field]
    }
}
BEGIN {
    for (i = 0; i < 256; i++) {
        byte[sprintf("%02x", i)] = sprintf("%c", i)
    }
    known["Case"] = known["Input"] = known["Output"] = known["Errors"] = known["Status"] = known["Pause"] = 1
}
FNR == 1 {
    take_case()
    field = ""
}
/^#/ {
    next
}
/^$/ {
    take_case()
    field = ""
    next
}
/[^ -~]/ {
    fail_at(FILENAME, FNR, "a character that is not printable ASCII (write it as an escape; tabs too)")
}
/^ / {
    if (field == "") {
        fail_at(FILENAME, FNR, "a continuation line without a field before it")
    }
    value[field] = value[field] substr($0, 2)
    next
}
/^[A-Za-z]+:/ {
    field = substr($0, 1, index($0, ":") - 1)
    if (!(field in known)) {
        fail_at(FILENAME, FNR, "an unknown field " field " (Case, Input, Output, Errors, Status, Pause are known)")
    }
    if (field in value) {
        fail_at(FILENAME, FNR, "a second " field " field in one case")
    }
    if (!in_case) {
        in_case = 1
        case_table = FILENAME
        first_line = FNR
    }
    line_of[field] = FNR
    value[field] = substr($0, length(field) + 2)
    sub(/^ /, "", value[field])
    next
}
{
    fail_at(FILENAME, FNR, "neither a field, a continuation line, a comment nor a blank line")
}
END {
    if (failed) {
        exit 1
    }
    take_case()
    out = ENVIRON["EXPAND_OUT"]
    split("name input output errors status pause", files, " ")
    for (t = 1; t < ARGC; t++) {
        table = ARGV[t]
        if (!cases[table]) {
            fail(table ": no case")
        }
        if (worked[table] != 1) {
            fail(table ": " (worked[table] + 0) " WorkedExample cases, not exactly one")
        }
        program = table
        sub(/.*\//, "", program)
        sub(/\.cases$/, "", program)
        if (program in table_of) {
            fail(table ": a second table of " program " (the first: " table_of[program] ")")
        }
        table_of[program] = table
    }
    for (t = 1; t < ARGC; t++) {
        table = ARGV[t]
        program = table
        sub(/.*\//, "", program)
        sub(/\.cases$/, "", program)
        folders = ""
        for (n = 1; n <= cases[table]; n++) {
            folders = folders " " quoted(out "/" program "/" n)
        }
        if (system("rm -rf " quoted(out "/" program) " && mkdir -p" folders) != 0) {
            fail("cannot make the folders of " program " in " out)
        }
        for (n = 1; n <= cases[table]; n++) {
            for (f = 1; f <= 6; f++) {
                file = out "/" program "/" n "/" files[f]
                printf "%s", field_of[table, n, files[f]] > file
                close(file)
            }
        }
    }
}
' "$@"
