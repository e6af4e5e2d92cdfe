#!/bin/bash
# The bash completion of vadeziro-settings: each line typed gives the
# completions expected.
set -u
source "$(dirname "$0")/completion_check.sh" "$1" _vadeziro_settings VV.EXE vv.toml --x.EXE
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
finish
