#!/bin/bash
# The bash completion of vadeziro: each line typed gives the completions
# expected.
set -u
source "$1"
cd "$(mktemp -d)" || exit 1
touch -- VV.EXE vv.toml -x.EXE
failed=0
check() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vadeziro
    local got="${COMPREPLY[*]}"
    if [[ $got != "$expected" ]]; then
        echo "'$line': got '$got', expected '$expected'"
        failed=1
    fi
}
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
rm -f VV.EXE vv.toml -- -x.EXE
exit $failed
