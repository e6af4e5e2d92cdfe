# bash completion for vadeziro: its options, and a file name for FILE.

_vadeziro()
{
    local cur=${COMP_WORDS[COMP_CWORD]} options=1 i
    # --help and --version take nothing after them; one FILE at most.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -- ) [[ $options == 1 ]] && { options=0; continue; } ;;
            -h | --help | --version) [[ $options == 1 ]] && { COMPREPLY=(); return; } ;;
        esac
        if [[ $options == 0 || ${COMP_WORDS[i]} != -?* ]]; then
            COMPREPLY=()
            return
        fi
    done

    if [[ $options == 1 && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version --' -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _vadeziro vadeziro
