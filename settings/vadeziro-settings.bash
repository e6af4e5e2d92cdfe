# bash completion for vadeziro-settings: what the program takes at each
# place: the commands, each command's options and their values, file
# names where a file goes, the keys after get and set (KEY= for set, and
# after it the file's own value in the form set takes), and nothing where
# the program would refuse the line.

_vadeziro_settings_options()
{
    case $1 in
        show | preview) echo '--help --color= --format=' ;;
        get) echo '--help --raw' ;;
        set) echo '--help --dry-run --quiet --check' ;;
        apply) echo '--help --dry-run --quiet --check --format=' ;;
        *) echo '--help --version --color= --format= --raw --dry-run --quiet --check' ;;
    esac
}

# Whether the command (none yet: any) takes the option.
_vadeziro_settings_takes()
{
    case $2 in
        -h | --help | --version) return 0 ;;
        --color) [[ -z $1 || $1 == show || $1 == preview ]] ;;
        --format) [[ -z $1 || $1 == show || $1 == apply || $1 == preview ]] ;;
        --raw) [[ -z $1 || $1 == get ]] ;;
        -n | --dry-run | -q | --quiet | --check) [[ -z $1 || $1 == set || $1 == apply ]] ;;
        *) return 1 ;;
    esac
}

_vadeziro_settings_keys()
{
    local k i
    for k in help_screen_attr help_highlight_attr menu_border_attr menu_text_attr \
        menu_highlight_attr chart_text_attr chart_chars_attr chart_border_attr \
        shell_program help_file hot_key printer_name menu_entries setup_strings; do
        echo "$k"
    done
    for k in menu_entries setup_strings; do
        for i in 0 1 2 3 4 5 6 7 8 9; do echo "$k.$i"; done
    done
}

_vadeziro_settings()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local cmd="" ended="" w i operands=() options=()
    # Words before the one completed: bash splits "--color=x" into
    # "--color", "=", "x"; they are joined again here.
    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if [[ $w == = ]]; then
            # The rest of KEY=VALUE, split there by bash: one word with it.
            [[ $((i + 1)) -lt $COMP_CWORD ]] && ((i += 1))
            continue
        fi
        if [[ -z $ended && $w == -* && $w != - ]]; then
            if [[ $w == -- ]]; then
                ended=1
                continue
            fi
            if [[ ${COMP_WORDS[i+1]-} == = && $((i + 1)) -lt $COMP_CWORD ]]; then
                ((i += 1))
                [[ $((i + 1)) -lt $COMP_CWORD ]] && ((i += 1))
            fi
            options+=("$w")
        elif [[ -z $cmd ]]; then
            case $w in
                show | get | set | apply | preview) cmd=$w ;;
                *) return ;; # not a command: the program refuses the line
            esac
        else
            operands+=("$w")
        fi
    done
    # An option the program does not know, or that the command does not
    # take, is refused, whatever follows.
    for w in "${options[@]}"; do
        _vadeziro_settings_takes "$cmd" "${w%%=*}" || return
    done

    # The value of an option: "--color=WHEN", "--format=FORMAT".
    local option="" value=""
    if [[ -z $ended ]]; then
        if [[ $cur == --*=* ]]; then
            option=${cur%%=*} value=${cur#*=}
        elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then
            option=${COMP_WORDS[COMP_CWORD-2]} value=$cur
        elif [[ $cur == = && $prev == --* ]]; then
            option=$prev
        fi
    fi
    if [[ -n $option ]]; then
        _vadeziro_settings_takes "$cmd" "$option" || return
        case $option in
            --color) mapfile -t COMPREPLY < <(compgen -W 'auto always never' -- "$value") ;;
            --format)
                local formats='toml json'
                [[ $cmd == preview ]] && formats='ansi svg'
                [[ -z $cmd ]] && formats+=' ansi svg'
                mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$value")
                ;;
        esac
        return
    fi
    if [[ -z $ended && $cur == -* && $cur != - ]]; then
        local offered
        offered=$(_vadeziro_settings_options "$cmd")
        mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    if [[ -z $cmd ]]; then
        local offered='show get set apply preview'
        [[ -z $ended ]] && offered+=' --help --version'
        mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
        return
    fi

    local n=${#operands[@]}
    if ((n == 0)) || { [[ $cmd == apply ]] && ((n == 1)); }; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
    fi
    case $cmd in
        get)
            mapfile -t COMPREPLY < <(compgen -W "$(_vadeziro_settings_keys)" -- "$cur")
            ;;
        set)
            # KEY=VALUE: bash splits the word at "=", so the value stands
            # after "KEY" and "=" (or "KEY" and "=" alone, the value empty).
            local key=""
            if [[ $prev == = && $COMP_CWORD -ge 3 ]]; then
                key=${COMP_WORDS[COMP_CWORD-2]} value=$cur
            elif [[ $cur == = ]]; then
                key=$prev value=""
            elif [[ $cur == *=* ]]; then
                key=${cur%%=*} value=${cur#*=}
            fi
            if [[ -n $key ]]; then
                # The file's own value, quoted for the shell, to edit.
                local file=${operands[0]} got quoted
                got=$("${COMP_WORDS[0]}" get -- "$file" "$key" 2>/dev/null) || return
                printf -v quoted %q "$got"
                [[ $quoted == "$value"* || -z $value ]] || return
                # Where bash has not split the word at "=", it is all one.
                if [[ $cur == ?*=* ]]; then COMPREPLY=("$key=$quoted"); else COMPREPLY=("$quoted"); fi
                return
            fi
            mapfile -t COMPREPLY < <(compgen -S = -W "$(_vadeziro_settings_keys)" -- "$cur")
            compopt -o nospace 2>/dev/null
            ;;
    esac
}
complete -F _vadeziro_settings vadeziro-settings
