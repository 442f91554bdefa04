#!/bin/bash
# Sources the bash completion of errorlog and completes partial command
# lines, once in a plain bash and once with the bash-completion package
# loaded (when it is installed), comparing the words offered with those
# expected. The completion reads its names from the help of the tool it
# completes, which is put on PATH here; the words expected are read from
# the same help, so a case checks what is offered, not a second list.
#
#   completion_test.sh COMPLETION TOOL [BASH_COMPLETION]
set -u
export LC_ALL=C

# Absolute paths, since the cases run in a scratch folder.
absolute() { [[ -z $1 || $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
completion=$(absolute "$1")
tool=$(absolute "$2")
bash_completion=$(absolute "${3-}")

# ---- What the tool says it has -------------------------------------------

help_list() {
  awk -v heading="$1:" '$0 == heading { on = 1; next } on && /^$/ { on = 0 } on { print $1 }' <<<"$2"
}
tool_help=$("$tool" --help) || exit 1
commands=$(help_list commands "$tool_help")
global_options=$(help_list options "$tool_help")
options_of() { "$tool" "$1" --help | awk '/^  -/ { print $1 }'; echo --help; }
kinds_of() { "$tool" "$1" --help | awk '/^  [a-z]/ { print $1 }'; }
kinds=$(kinds_of log)
parse_kinds=$(kinds_of parse)
if [[ -z $commands || -z $kinds || -z $parse_kinds ]]; then
  echo "the tool's help lists no commands, or no kinds of log or parse"
  exit 1
fi
codes_options=$(options_of codes)
describe_options=$(options_of describe)
sense_options=$(options_of sense)
log_options=$(options_of log)
parse_options=$(options_of parse)
without() { grep -vxF -e "$1" <<<"$2"; }
starting() { grep -e "^$1" <<<"$2"; }

# ---- A scratch folder for file names -------------------------------------

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch app.log app.old other.txt 'ap y.log'
mkdir apple
# The tool as the completed lines name it.
mkdir "$scratch/.bin"
ln -s "$tool" "$scratch/.bin/errorlog"
PATH=$scratch/.bin:$PATH
files=$(printf '%s\n' 'ap y.log' app.log app.old apple)

# ---- The cases: a partial line, then the words it must offer -------------

# Each case is a line (completed at its end) and the expected words, one a
# line; "=" splits words as readline splits them.
cases=(
  'errorlog '                  "$commands"$'\n'"$global_options"
  'errorlog co'                "$(starting co "$commands")"
  'errorlog help '             "$commands"
  'errorlog help describe '    ''
  'errorlog --v'               "$(starting --v "$global_options")"
  'errorlog codes --'          "$codes_options"
  'errorlog codes '            "$codes_options"
  'errorlog codes --json --'   "$(without --json "$codes_options")"
  'errorlog describe --'       "$describe_options"
  'errorlog describe 0x'       ''
  'errorlog sense --'          "$sense_options"
  'errorlog sense --file ap'   "$files"
  'errorlog sense 2 --file=ap' "$files"
  'errorlog log '              "$log_options"$'\n'"$kinds"
  'errorlog log --level 2 '    "$(without --level "$log_options")"$'\n'"$kinds"
  'errorlog log -- '           "$kinds"
  'errorlog log info --m'      '--module'
  'errorlog log err '          ''
  'errorlog log --level '      $'0\n1\n2\n3'
  'errorlog log --file ap'     "$files"
  'errorlog log --file=ap'     "$files"
  'errorlog log data ap'       "$files"
  'errorlog log --module '     ''
  'errorlog codes --json=x'    ''
  'errorlog frob '             ''
  'errorlog parse --'          "$parse_options"
  'errorlog parse ap'          "$files"
  'errorlog parse -f ap'       "$files"
  'errorlog parse --kind '     "$parse_kinds"
  'errorlog parse --kind=t'    "$(starting t "$parse_kinds")"
  'errorlog log data - '       ''
  'errorlog parse --since '    ''
)

# Completes one line and prints the words offered, sorted, one a line.
complete_line() {
  local line=$1 spaced=${1//=/ = }
  local -a COMP_WORDS
  read -ra COMP_WORDS <<<"$spaced"
  [[ $spaced == *' ' ]] && COMP_WORDS+=('')
  local COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  local COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _errorlog errorlog "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# Runs every case in a shell that has just sourced the given files.
run_cases() {
  local mode=$1 failures=0 i line expected actual
  shift
  (
    for file in "$@"; do
      # shellcheck disable=SC1090
      source "$file" || exit 1
    done
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
      line=${cases[i]}
      expected=$(sed '/^$/d' <<<"${cases[i + 1]}" | sort -u)
      actual=$(complete_line "$line")
      if [[ $actual != "$expected" ]]; then
        echo "$mode: '$line' offers [${actual//$'\n'/ }], expected [${expected//$'\n'/ }]"
        failures=$((failures + 1))
      fi
    done
    echo "$mode: $((${#cases[@]} / 2 - failures)) of $((${#cases[@]} / 2)) lines complete as expected"
    ((failures == 0))
  )
}

status=0
run_cases "plain bash" "$completion" || status=1
if [[ -n $bash_completion ]]; then
  run_cases "with bash-completion" "$bash_completion" "$completion" || status=1
else
  echo "bash-completion not installed: completion checked in plain bash only"
fi
exit $status
