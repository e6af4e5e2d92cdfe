# Shared by the completion tests. Sourced as
#   source completion_check.sh SCRIPT FUNCTION FILE...
# it loads the completion SCRIPT, makes a scratch folder holding the empty
# FILEs, and defines `check LINE EXPECTED` (completes LINE with FUNCTION as
# bash would at its end) and `finish` (removes the folder, exits 1 on any
# miss).
source "$1"
vz_complete=$2
shift 2
vz_scratch=$(mktemp -d) || exit 1
cd "$vz_scratch" || exit 1
touch -- "$@"
failed=0
check() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$vz_complete"
    local got="${COMPREPLY[*]}"
    if [[ $got != "$expected" ]]; then
        echo "'$line': got '$got', expected '$expected'"
        failed=1
    fi
}
finish() {
    cd / && rm -rf -- "$vz_scratch"
    exit $failed
}
