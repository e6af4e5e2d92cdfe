#!/bin/bash
# The bash completion of vadeziro: each line typed gives the completions
# expected.
set -u
source "$(dirname "$0")/completion_check.sh" "$1" _vadeziro VV.EXE vv.toml -x.EXE
check "vadeziro VV" "VV.EXE"
check "vadeziro v" "vv.toml"
check "vadeziro --" "--help --version --"
check "vadeziro --v" "--version"
check "vadeziro --help " ""
check "vadeziro --version V" ""
check "vadeziro VV.EXE " ""
check "vadeziro -- -" "-x.EXE"
check "vadeziro -- VV.EXE " ""
check "vadeziro -- -- " ""
finish
