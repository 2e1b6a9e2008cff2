# bash completion for orbiscape and orbiscapescr

_orbiscape_settings_names() {
    orbiscape settings list 2>/dev/null | awk '/^[A-Za-z]/ { print $1 }'
}

_orbiscape() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            -*|/*) ;;
            *) command="${words[i]}"; break ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "render compose clouds settings options help
            --install --uninstall -v -vv --verbose --version --help" -- "$cur"))
        return
    fi

    case $command in
        render)
            case $prev in
                --output) _filedir '@(png|jpg|jpeg|bmp)'; return ;;
                --images) _filedir -d; return ;;
                --size|--time|--set) return ;;
            esac
            COMPREPLY=($(compgen -W "--output --size --time --images --set -v -vv --verbose --help" -- "$cur"))
            ;;
        compose)
            [[ $prev == --monitors || $prev == --retry-for ]] && return
            COMPREPLY=($(compgen -W "--monitors --refresh --no-install --retry-for -v -vv --verbose --help" -- "$cur"))
            ;;
        clouds)
            COMPREPLY=($(compgen -W "-v -vv --verbose --help" -- "$cur"))
            ;;
        options)
            COMPREPLY=($(compgen -W "--here -v -vv --verbose --help" -- "$cur"))
            ;;
        settings)
            local action="" n=0
            for ((i = i + 1; i < cword; i++)); do
                [[ ${words[i]} == -* ]] && continue
                [[ -z $action ]] && action="${words[i]}"
                ((n++))
            done
            if [[ -z $action ]]; then
                COMPREPLY=($(compgen -W "list get set reset --help" -- "$cur"))
            elif [[ ($action == get || $action == set) && $n -eq 1 ]]; then
                COMPREPLY=($(compgen -W "$(_orbiscape_settings_names)" -- "$cur"))
            fi
            ;;
    esac
}
complete -F _orbiscape orbiscape

_orbiscapescr() {
    local cur prev words cword
    _init_completion || return
    case $prev in
        -window-id|-delay|-size) return ;;
    esac
    COMPREPLY=($(compgen -W "-window-id -root -window -clouds -no-clouds -size -fps -delay -config --version --help" -- "$cur"))
}
complete -F _orbiscapescr orbiscapescr
