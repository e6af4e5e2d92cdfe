# bash completion for vadeziro-settings: the commands, each command's
# options, the values of --color, and file names.

_vadeziro_settings()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmd="" ended="" i
    # The command is the first word that is no option; after "--" every
    # word is a name.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --) [[ -z $ended ]] && ended=1 && continue ;;
        esac
        if [[ -z $cmd && ( -n $ended || ${COMP_WORDS[i]} != -* ) ]]; then
            cmd=${COMP_WORDS[i]}
        fi
    done
    if [[ -n $ended ]]; then
        if [[ -z $cmd ]]; then
            mapfile -t COMPREPLY < <(compgen -W 'show apply' -- "$cur")
        else
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        return
    fi

    # "--color=WHEN": bash splits the word at "=", so the value may stand
    # alone after "--color" and "=".
    if [[ $cmd == show ]]; then
        local when=""
        if [[ $cur == --color=* ]]; then
            when=${cur#--color=}
        elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]} == --color ]]; then
            when=$cur
        elif [[ $cur == = && $prev == --color ]]; then
            when=""
        else
            when=none
        fi
        if [[ $when != none ]]; then
            mapfile -t COMPREPLY < <(compgen -W 'auto always never' -- "$when")
            return
        fi
    fi

    if [[ -z $cmd ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'show apply --help --version' -- "$cur")
        return
    fi
    if [[ $cur == -* ]]; then
        local options='--help --dry-run'
        [[ $cmd == show ]] && options='--help --color='
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _vadeziro_settings vadeziro-settings
