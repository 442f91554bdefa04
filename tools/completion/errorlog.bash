# bash completion for errorlog                             -*- shell-script -*-
#
# Completes the commands (also after 'help'), each command's options, the
# kinds of 'log' and of 'parse --kind', the levels of --level, and file
# names where a command takes a FILE or an option a PATH.
#
# Nothing here names a command, an option or a kind: all of them are read
# from the help of the tool being completed ('errorlog --help', 'errorlog
# COMMAND --help'), once a shell and tool, so the completion always offers
# what that very build of the tool takes. The help's shape is what is read:
#   - the tool's help lists its commands under "commands:" and its own
#     options under "options:", one a line, the name first;
#   - a command's usage line gives its operands after its options;
#   - each option is a line "  --name" or "  --name VALUE";
#   - each kind is a line "  name OPERANDS...".
# tests/docs/completion_test.sh completes command lines against the tool.
#
# With the bash-completion package loaded, its _init_completion and _filedir
# do the word splitting and file names; without it, plain bash does.

# What the help says, by tool and command ("" for the tool's own help):
# lines of "option --name", "value --name NAME", "kind name FIRST_OPERAND",
# "operands WORDS..." and, for the tool, "command name" and "global --name".
declare -gA _errorlog_facts

_errorlog_read_help()
{
    local tool=$1 command=$2
    local key="$tool"$'\t'"$command"
    if [[ -z ${_errorlog_facts[$key]+set} ]]; then
        local help
        if [[ -n $command ]]; then
            help=$("$tool" "$command" --help 2>/dev/null)
        else
            help=$("$tool" --help 2>/dev/null)
        fi
        _errorlog_facts[$key]=$(awk '
            NR == 1 && /^usage: errorlog [a-z]/ {
                line = $0
                sub(/^usage: errorlog [^ ]+/, "", line)
                gsub(/ \[--[^]]*\]/, "", line)
                print "operands" line
                next
            }
            /^[a-z]+:$/ { section = $0; next }
            /^$/ { section = "" }
            section == "commands:" && /^  [a-z]/ { print "command", $1; next }
            section == "options:" && /^  -/ { print "global", $1; next }
            /^  --/ {
                print "option", $1
                if ($2 ~ /^[A-Z][A-Z|-]*$/) print "value", $1, $2
                next
            }
            /^  [a-z]/ { print "kind", $1, $2 }
        ' <<<"$help")
    fi
    facts=${_errorlog_facts[$key]}
}

# The words of the facts that start with what, one field: the second.
_errorlog_names()
{
    awk -v what="$1" '$1 == what { print $2 }' <<<"$facts"
}

# The name of the value an option takes, empty when it takes none.
_errorlog_value_of()
{
    awk -v option="$1" '$1 == "value" && $2 == option { print $3 }' <<<"$facts"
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

_errorlog_offer()
{
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}

_errorlog()
{
    local cur prev words cword split=false facts
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        COMPREPLY=()
        _errorlog_split_words
    fi
    local tool=${words[0]}
    [[ $tool == ~* ]] && tool=${tool/#\~/$HOME}

    _errorlog_read_help "$tool" ""
    local commands
    commands=$(_errorlog_names command)
    [[ $commands ]] || return
    if ((cword == 1)); then
        _errorlog_offer "$commands $(_errorlog_names global)"
        return
    fi
    local command=${words[1]}
    # 'errorlog help COMMAND'
    if [[ $command == help ]]; then
        ((cword == 2)) && _errorlog_offer "$commands"
        return
    fi
    grep -qxF -e "$command" <<<"$commands" || return
    _errorlog_read_help "$tool" "$command"
    local options kinds operands value
    options="$(_errorlog_names option) --help"
    kinds=$(_errorlog_names kind)
    operands=$(awk '$1 == "operands" { $1 = ""; print }' <<<"$facts")

    value=$(_errorlog_value_of "$prev")
    if [[ $prev == --* && -n $value ]]; then
        case $value in
            PATH | FILE) _errorlog_files ;;
            KIND) _errorlog_offer "$kinds" ;;
            # The levels that each let more through; any up to 255 is taken.
            N) [[ $command == log && $prev == --level ]] && _errorlog_offer '0 1 2 3' ;;
        esac
        return
    fi
    # A value given to an option that takes none.
    $split && return

    # What the words so far hold: the options given, and the operands.
    local i word ended=false given=' ' count=0 kind=
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        if ! $ended && [[ $word == -?* ]]; then
            if [[ $word == -- ]]; then
                ended=true
                continue
            fi
            given+="${word%%=*} "
            [[ $word != *=* && -n $(_errorlog_value_of "$word") ]] && ((i++))
        else
            ((count++ == 0)) && kind=$word
        fi
    done

    local option remaining=
    for option in $options; do
        [[ $given == *" $option "* ]] || remaining+=" $option"
    done
    $ended && remaining=

    if [[ $cur == -* ]]; then
        $ended || _errorlog_offer "$remaining"
        return
    fi
    # The operand under the cursor, by what the usage line calls it: a KIND
    # first is one of the kinds, and the word after it what the kind's own
    # line names; a FILE is a file name; a command without operands has
    # only its options to offer.
    read -ra operands <<<"$operands"
    if [[ ${operands[0]-} == KIND ]]; then
        if ((count == 0)); then
            _errorlog_offer "$remaining $kinds"
        elif ((count == 1)); then
            local first
            first=$(awk -v kind="$kind" '$1 == "kind" && $2 == kind { print $3 }' <<<"$facts")
            [[ $first == FILE* ]] && _errorlog_files
        fi
    elif [[ ${operands[*]} == *FILE* ]]; then
        _errorlog_files
    elif ((${#operands[@]} == 0)); then
        _errorlog_offer "$remaining"
    fi
}

complete -F _errorlog errorlog

# ex: filetype=sh
