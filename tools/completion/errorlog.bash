# bash completion for errorlog                             -*- shell-script -*-
#
# Completes the commands (also after 'help'), each command's options, the
# kinds of 'log', the levels of --level, the kinds of 'parse --kind', and
# file names for --file, 'log data' and the files of 'parse'.
#
# The names are written here rather than read from 'errorlog --help' at every
# press of Tab: completion stays instant, and it works before the tool is on
# PATH or when another build of it is. tests/docs/completion_test.sh checks
# them against the tool's help, so a command or option added to the tool
# without a line here fails the tests.
#
# With the bash-completion package loaded, its _init_completion and _filedir
# do the word splitting and file names; without it, plain bash does.

# The options a command takes, --help included.
_errorlog_options()
{
    case $1 in
        describe) echo '--json --help' ;;
        sense) echo '--file --json --help' ;;
        codes) echo '--sense --json --help' ;;
        log) echo '--console --file --level --module --help' ;;
        parse) echo '--follow --strict --kind --module --pid --code --since --until --help' ;;
    esac
}

# Whether an option of the command takes the next word as its value.
_errorlog_takes_value()
{
    case $1:$2 in
        log:--file | log:--level | log:--module | sense:--file) return 0 ;;
        parse:--kind | parse:--module | parse:--pid | parse:--code | parse:--since | parse:--until) return 0 ;;
    esac
    return 1
}

# cur, prev, words and cword as _init_completion leaves them with -s: an
# option and its value joined by '=' are one word, and when the cursor is in
# such a word, prev is the option and cur the value.
_errorlog_split_words()
{
    words=()
    cword=0
    local i n=-1 glue=false
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        local word=${COMP_WORDS[i]}
        if [[ $word == = && $n -ge 0 && ${words[n]} == --* && ${words[n]} != *=* ]]; then
            words[n]+='='
            glue=true
        elif $glue; then
            words[n]+=$word
            glue=false
        else
            words[++n]=$word
        fi
        ((i == COMP_CWORD)) && cword=$n
    done
    cur=${words[cword]-}
    prev=
    ((cword > 0)) && prev=${words[cword - 1]}
    if [[ $cur == --?*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
        split=true
    fi
}

_errorlog_files()
{
    if declare -F _filedir >/dev/null; then
        _filedir
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

_errorlog()
{
    local commands='describe sense codes log parse'
    local global_options='--help --version'
    local kinds='info err syserr data'
    local cur prev words cword split=false
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        COMPREPLY=()
        _errorlog_split_words
    fi

    if ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands $global_options" -- "$cur")
        return
    fi
    local command=${words[1]}
    # 'errorlog help COMMAND'
    if [[ $command == help ]]; then
        ((cword == 2)) && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
    fi
    local options
    options=$(_errorlog_options "$command")
    [[ $options ]] || return

    if _errorlog_takes_value "$command" "$prev"; then
        case $prev in
            --file) _errorlog_files ;;
            --level) mapfile -t COMPREPLY < <(compgen -W '0 1 2 3' -- "$cur") ;;
            --kind) mapfile -t COMPREPLY < <(compgen -W 'start info err syserr data dump unparsed torn' -- "$cur") ;;
        esac
        return
    fi
    # A value given to an option that takes none.
    $split && return

    # What the words so far hold: the options given, and the operands.
    local i word ended=false given=' ' operands=0 kind=
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        if ! $ended && [[ $word == -?* ]]; then
            if [[ $word == -- ]]; then
                ended=true
                continue
            fi
            given+="${word%%=*} "
            [[ $word != *=* ]] && _errorlog_takes_value "$command" "$word" && ((i++))
        else
            ((operands++ == 0)) && kind=$word
        fi
    done

    local option remaining=
    for option in $options; do
        [[ $given == *" $option "* ]] || remaining+=" $option"
    done

    if ! $ended && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$remaining" -- "$cur")
        return
    fi
    case $command in
        codes)
            $ended || mapfile -t COMPREPLY < <(compgen -W "$remaining" -- "$cur")
            ;;
        log)
            if ((operands == 0)); then
                $ended && remaining=
                mapfile -t COMPREPLY < <(compgen -W "$remaining $kinds" -- "$cur")
            elif [[ $kind == data ]] && ((operands == 1)); then
                _errorlog_files
            fi
            ;;
        parse)
            _errorlog_files
            ;;
    esac
}

complete -F _errorlog errorlog

# ex: filetype=sh
