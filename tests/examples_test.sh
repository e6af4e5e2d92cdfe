#!/bin/bash
# Runs the shell examples of the documentation as written and compares what
# they print with what the text shows.
#
#   examples_test.sh [--with PROGRAM]... FILE...
#
# An example is a block whose first line begins with "$ ": in Markdown a
# fenced block, in a manual page a display as mandoc shows it (the page is
# rendered, so the example is the one a reader sees). Each "$ " line is a
# command, the "> " lines after it continue it, and the lines up to the next
# command are its output, standard output and error together. A line "..."
# in an output stands for any number of lines, for what depends on the
# machine.
#
# The examples of one file run in order, in one shell, in a new empty
# folder, without a terminal and with standard input empty, as a reader
# who follows the text from the top in a folder of their own: each starts
# from the state the ones before it left, and one that needs a fresh sample
# makes it, as the text says.
#
# Without --with, the installed programs are run. Each --with PROGRAM puts
# that program first on the PATH under its own name; a command that names
# the installed /usr/lib/vadeziro/make-sample then runs the make-sample
# given.
set -uo pipefail

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
bin="$scratch/bin"
mkdir "$bin"
make_sample=/usr/lib/vadeziro/make-sample
while [ $# -gt 0 ] && [ "$1" = --with ]; do
    ln -s "$(realpath "$2")" "$bin/$(basename "$2")"
    [ "$(basename "$2")" = make-sample ] && make_sample="$bin/make-sample"
    shift 2
done
if [ $# -eq 0 ]; then
    echo "usage: examples_test.sh [--with PROGRAM]... FILE..." >&2
    exit 2
fi

# The lines a reader sees: a Markdown file as it is, a manual page as mandoc
# renders it (backspaced bold and underline taken out).
doc_lines() {
    case "$1" in
        *.[1-9]) mandoc -T ascii -O width=200 "$1" | sed 's/.\x08//g' ;;
        *) cat "$1" ;;
    esac
}

# Fills cmds, cmd_lines and outs (outputs, lines joined by newlines) with
# the examples of one file.
cmds=() cmd_lines=() outs=()
collect() {
    local file="$1" n=0 line in_block=0 fence=0 indent="" cur=-1 state=none
    local -a lines
    mapfile -t lines < <(doc_lines "$file")
    # A line, ended by an empty line at the end.
    lines+=("")
    for line in "${lines[@]}"; do
        n=$((n + 1))
        if [[ "$file" != *.[1-9] ]]; then
            if [[ "$line" =~ ^\`\`\` ]]; then
                if [ $fence -eq 0 ]; then
                    fence=1 in_block=0 state=first
                else
                    fence=0 in_block=0
                fi
                continue
            fi
            [ $fence -eq 1 ] || continue
            if [ "$state" = first ]; then
                state=none
                [[ "$line" == '$ '* ]] && in_block=1
            fi
            [ $in_block -eq 1 ] || continue
        else
            # A display: the lines at the indentation of its first "$ ".
            if [ $in_block -eq 0 ]; then
                [[ "$line" =~ ^(\ +)\$\  ]] || continue
                indent="${BASH_REMATCH[1]}" in_block=1
            fi
            if [[ "$line" != "$indent"* ]] || [ -z "${line// /}" ]; then
                in_block=0
                continue
            fi
            line="${line#"$indent"}"
        fi
        if [[ "$line" == '$ '* ]]; then
            cur=${#cmds[@]}
            cmds+=("${line#\$ }")
            cmd_lines+=("$file:$n")
            outs+=("")
            state=command
        elif [ "$state" = command ] && [[ "$line" == '> '* || "$line" == '>' ]]; then
            line="${line#>}"
            cmds[cur]+=$'\n'"${line# }"
        else
            state=output
            outs[cur]+="$line"$'\n'
        fi
    done
}

# Whether the lines of actual match those of expected from the given
# places, "..." taking any number of lines.
matches() {
    local -n exp="$1" act="$2"
    local i="$3" j="$4"
    while [ "$i" -lt "${#exp[@]}" ]; do
        if [ "${exp[i]}" = "..." ]; then
            local k
            for ((k = j; k <= ${#act[@]}; k++)); do
                matches "$1" "$2" $((i + 1)) "$k" && return 0
            done
            return 1
        fi
        [ "$j" -lt "${#act[@]}" ] && [ "${exp[i]}" = "${act[j]}" ] || return 1
        i=$((i + 1)) j=$((j + 1))
    done
    [ "$j" -eq "${#act[@]}" ]
}

failed=0 total=0
for file in "$@"; do
    cmds=() cmd_lines=() outs=()
    collect "$file"
    [ ${#cmds[@]} -gt 0 ] || continue
    work="$scratch/$(basename "$file").d"
    mkdir -p "$work/home" "$work/out"
    script="$work/examples.sh"
    : > "$script"
    for k in "${!cmds[@]}"; do
        c="${cmds[k]//\/usr\/lib\/vadeziro\/make-sample/$make_sample}"
        printf '{\n%s\n} > %q 2>&1 < /dev/null\n' "$c" "$work/out/$k" >> "$script"
    done
    mkdir "$work/run"
    # No terminal, no user's configuration; git needs a name to commit.
    (cd "$work/run" &&
         env -i PATH="$bin:/usr/local/bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 \
             GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=A GIT_AUTHOR_EMAIL=a@example.org \
             GIT_COMMITTER_NAME=A GIT_COMMITTER_EMAIL=a@example.org \
             setsid -w bash --noprofile --norc "$script" < /dev/null > "$work/shell.log" 2>&1)
    for k in "${!cmds[@]}"; do
        total=$((total + 1))
        expected=() actual=()
        mapfile -t expected < <(printf '%s' "${outs[k]}")
        mapfile -t actual < <(sed 's/\r$//' "$work/out/$k" 2>/dev/null)
        if ! matches expected actual 0 0; then
            failed=$((failed + 1))
            echo "${cmd_lines[k]}: \$ ${cmds[k]}"
            diff -u --label shown --label printed \
                 <([ ${#expected[@]} -eq 0 ] || printf '%s\n' "${expected[@]}") \
                 <([ ${#actual[@]} -eq 0 ] || printf '%s\n' "${actual[@]}") | tail -n +3
        fi
    done
done
echo "$((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$total" -gt 0 ]
