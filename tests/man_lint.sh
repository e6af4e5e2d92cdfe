#!/bin/sh
# The manual pages under mandoc's strictest reading, side by side, so that
# their cross-references resolve. Two lines are let through, each for its
# reason:
# - the style note on the operating system named in .Os, which is there on
#   purpose: the header and footer name VADEZIRO 1.10;
# - "outdated mandoc.db lacks NAME(1) entry": mandoc looks every
#   cross-reference up in the system's own manual path as well, whatever
#   MANPATH and -M say, and where these pages are installed there but its
#   database was never remade, it says so: a remark on the machine, not on
#   the pages.
# mandoc's status is 1 for style notes alone, higher for a warning or an
# error.
set -u
cd "$1" || exit 2
out="$(mandoc -T lint vadeziro.1 vadeziro-settings.1 2>&1)"
status=$?
rest="$(printf '%s\n' "$out" |
        grep -v -e 'STYLE: operating system explicitly specified: Os VADEZIRO' \
                -e '^mandoc: outdated mandoc.db lacks vadeziro\(-settings\)\?(1) entry, run makewhatis ')"
if [ "$status" -gt 1 ] || [ -n "$rest" ]; then
    printf '%s\n' "$rest"
    exit 1
fi
