#!/bin/bash
# The bash completion of vadeziro-settings: each line typed gives the
# completions expected, and nothing where the program would refuse it.
#   completion_test.sh SCRIPT PROGRAM MAKE-SAMPLE
set -u
program=$2 make_sample=$3
source "$(dirname "$0")/completion_check.sh" "$1" _vadeziro_settings vv.toml --x.EXE
PATH=$(dirname "$program"):$PATH
"$make_sample" VV.EXE || exit 1
keys="help_screen_attr help_highlight_attr menu_border_attr menu_text_attr menu_highlight_attr"
keys+=" chart_text_attr chart_chars_attr chart_border_attr shell_program help_file hot_key"
keys+=" printer_name menu_entries setup_strings"
entries="menu_entries.0 menu_entries.1 menu_entries.2 menu_entries.3 menu_entries.4"
entries+=" menu_entries.5 menu_entries.6 menu_entries.7 menu_entries.8 menu_entries.9"
check "vadeziro-settings " "show get set apply preview --help --version"
check "vadeziro-settings s" "show set"
check "vadeziro-settings p" "preview"
check "vadeziro-settings --" "--help --version --color= --format= --raw --dry-run --quiet --check"
check "vadeziro-settings --dry-run a" "apply"
check "vadeziro-settings show --" "--help --color= --format="
check "vadeziro-settings show --color = al" "always"
check "vadeziro-settings show --color =" "auto always never"
check "vadeziro-settings show --format = j" "json"
check "vadeziro-settings apply --format=" "toml json"
check "vadeziro-settings preview --" "--help --color= --format="
check "vadeziro-settings preview --format=" "ansi svg"
check "vadeziro-settings --format=" "toml json ansi svg"
check "vadeziro-settings preview --color = n" "never"
check "vadeziro-settings --format=svg preview VV" "VV.EXE"
check "vadeziro-settings apply --" "--help --dry-run --quiet --check --format="
check "vadeziro-settings get --" "--help --raw"
check "vadeziro-settings apply VV" "VV.EXE"
check "vadeziro-settings apply VV.EXE vv" "vv.toml"
check "vadeziro-settings show -- --" "--x.EXE"
check "vadeziro-settings apply -- VV.EXE --" "--x.EXE"
check "vadeziro-settings show -- --color =" ""
check "vadeziro-settings -- s" "show set"
check "vadeziro-settings --help " "show get set apply preview --help --version"
# The keys after get's file, and KEY= after set's.
check "vadeziro-settings get VV.EXE " "$keys $entries ${entries//menu_entries/setup_strings}"
check "vadeziro-settings get VV.EXE hot_key menu_entries." "$entries"
check "vadeziro-settings set VV.EXE ho" "hot_key="
check "vadeziro-settings set -n VV.EXE help_f" "help_file="
# After KEY=, the file's own value in the form set takes, quoted for the shell.
check "vadeziro-settings set VV.EXE hot_key =" '\"Alt\ v\"'
check "vadeziro-settings set VV.EXE hot_key = \\\"A" '\"Alt\ v\"'
check "vadeziro-settings set VV.EXE hot_key = \\\"F" ""
check "vadeziro-settings set VV.EXE setup_strings.0=" "setup_strings.0=\\'\\\\027@\\'"
check "vadeziro-settings set VV.EXE help_screen_attr = " "31"
check "vadeziro-settings set VV.EXE bogus = " ""
check "vadeziro-settings set VV.EXE help_screen_attr = -1 ho" "hot_key="
# Nothing where the program refuses the line: past the last operand, after
# a word that is no command, after an option the command does not take.
check "vadeziro-settings -- --" ""
check "vadeziro-settings -- -- " ""
check "vadeziro-settings frob " ""
check "vadeziro-settings frob V" ""
check "vadeziro-settings show VV.EXE " ""
check "vadeziro-settings preview VV.EXE " ""
check "vadeziro-settings preview --raw " ""
check "vadeziro-settings show VV.EXE --c" "--color="
check "vadeziro-settings apply VV.EXE vv.toml " ""
check "vadeziro-settings apply VV.EXE vv.toml --d" "--dry-run"
check "vadeziro-settings show -- VV.EXE --c" ""
check "vadeziro-settings --bogus show " ""
check "vadeziro-settings --dry-run show " ""
check "vadeziro-settings get --color VV.EXE " ""
check "vadeziro-settings show --color = always V" "VV.EXE"
finish
