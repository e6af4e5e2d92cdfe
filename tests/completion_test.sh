#!/bin/bash
# The bash completion of vadeziro-settings: each line typed gives the
# completions expected.
set -u
source "$1"
cd "$(mktemp -d)" || exit 1
touch VV.EXE vv.toml ./--x.EXE
failed=0
check() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vadeziro_settings
    local got="${COMPREPLY[*]}"
    if [[ $got != "$expected" ]]; then
        echo "'$line': got '$got', expected '$expected'"
        failed=1
    fi
}
check "vadeziro-settings " "show apply --help --version"
check "vadeziro-settings s" "show"
check "vadeziro-settings show --" "--help --color="
check "vadeziro-settings show --color = al" "always"
check "vadeziro-settings show --color =" "auto always never"
check "vadeziro-settings apply --" "--help --dry-run"
check "vadeziro-settings apply VV" "VV.EXE"
check "vadeziro-settings apply VV.EXE vv" "vv.toml"
check "vadeziro-settings show -- --" "--x.EXE"
check "vadeziro-settings apply -- VV.EXE --" "--x.EXE"
check "vadeziro-settings show -- --color =" ""
check "vadeziro-settings -- s" "show"
check "vadeziro-settings --help " "show apply --help --version"
rm -f VV.EXE vv.toml ./--x.EXE
exit $failed
