#!/bin/bash
# vadeziro-settings links no terminal code: none of the symbols that the
# console's terminal layers, the editors' dialogues and the dialogue define
# is defined in it.
#   settings_links_test.sh PROGRAM ARCHIVE...
set -u
program=$1
shift
# The global functions and data that a file defines (weak ones, such as
# inline functions and templates, which any file may hold, left out).
defined() {
    nm -P --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $1 }' | sort -u
}
theirs=$(defined "$@")
ours=$(defined "$program")
[ -n "$theirs" ] || { echo "FAIL: no symbols in $*"; exit 1; }
[ -n "$ours" ] || { echo "FAIL: no symbols in $program"; exit 1; }
shared=$(comm -12 <(echo "$theirs") <(echo "$ours"))
if [ -n "$shared" ]; then
    echo "FAIL: $program holds terminal code:"
    echo "$shared" | c++filt | head -20
    exit 1
fi
echo "$(basename "$program") holds none of the $(echo "$theirs" | wc -l) symbols of $#" \
    "terminal-side libraries"
