#!/usr/bin/env bash
# The published line grammar: errorlog(5)'s copy, as a reader sees it, is
# the installed file's, and every line the library writes is read by it as
# the kind it was written as.
#
#   grammar_test.sh PAGE GRAMMAR_TSV TOOL [GROFF]
set -euo pipefail
export LC_ALL=C

page=$1 grammar=$2 tool=$3 groff=${4-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

source "$(dirname "$0")/grammar.sh"
load_grammar "$grammar"

# The page's rules as groff prints them, on lines too wide to break: within
# GRAMMAR, each a name, spaces and an expression, in the file's order.
if [[ -n $groff ]]; then
  mapfile -t published < <("$groff" -man -Tutf8 -P-cbou -rLL=400n -rHY=0 "$page" |
    awk '/^[A-Z]/ { in_section = ($0 == "GRAMMAR"); next }
      in_section && /^ +[a-z]+ +\^/ { sub(/^ +/, ""); print }')
  ((${#published[@]} == ${#grammar_names[@]})) || fail "errorlog(5) lists ${#published[@]} rules, the grammar file ${#grammar_names[@]}"
  for i in "${!grammar_names[@]}"; do
    name=${grammar_names[$i]}
    line=${published[$i]-}
    [[ $line =~ ^([a-z]+)\ +(.*)$ ]] || { fail "errorlog(5) rule $((i + 1)) is not 'name expression': $line"; continue; }
    [[ ${BASH_REMATCH[1]} == "$name" ]] || fail "errorlog(5) rule $((i + 1)) is ${BASH_REMATCH[1]}, the file's is $name"
    [[ ${BASH_REMATCH[2]} == "${grammar_rule[$name]}" ]] || fail "errorlog(5)'s $name differs from the file's:
  page: ${BASH_REMATCH[2]}
  file: ${grammar_rule[$name]}"
  done
else
  echo "groff not found: errorlog(5)'s copy of the grammar is not checked"
fi

# The kind a line is read as, by the rules in the order the file explains.
kind_of() {
  local line=$1 body description
  if [[ $line =~ ${grammar_rule[dump]} ]]; then echo dump; return; fi
  [[ $line =~ ${grammar_rule[message]} ]] || { echo none; return; }
  body=${BASH_REMATCH[5]}
  if [[ $body =~ ${grammar_rule[start]} ]]; then echo start
  elif [[ $body =~ ${grammar_rule[err]} ]]; then
    description=${BASH_REMATCH[3]}
    if [[ $description != "$("$tool" describe "0x${BASH_REMATCH[2]}" | cut -f2)" && $body =~ ${grammar_rule[syserr]} ]]; then
      echo syserr
    else
      echo err
    fi
  elif [[ $body =~ ${grammar_rule[syserr]} ]]; then echo syserr
  elif [[ $body =~ ${grammar_rule[data]} ]]; then echo data
  else echo info
  fi
}

# Lines of every kind, written by the library through the tool, and the
# kinds they were written as.
log=$work/every.log
long=$(printf 'x%.0s' {1..300})
printf '0123456789abcdef0123456789abcdef01' > "$work/bytes"
: > "$work/empty"
expected=()
write() {
  local kinds=$1
  shift
  "$tool" log --file "$log" "$@"
  expected+=(start $kinds)
}
write info info 'a plain line'
write info --module 'a]b:c d' info 'a tag with ] and :'
write info info "$long"
write info info 'looks like ERR x - (0x1) but is info'
write err err 0x4030 'cannot open LD 3'
write err err 0x45885202 'a sense-derived code'
write err err 0x4030 "$long"
write err err 0x4030 'text holding - syserr: (5) as words'
write syserr syserr 2 'open failed'
write syserr syserr 2 "$long"
write syserr syserr 5 'after - (0x4030) logical drive not found'
write "data dump dump dump" data "$work/bytes" 'three dump lines'
write data data "$work/empty" 'no bytes'
write "data dump dump dump" data "$work/bytes" "$long"

mapfile -t lines < "$log"
((${#lines[@]} == ${#expected[@]})) || fail "${#lines[@]} lines written, ${#expected[@]} expected"
for i in "${!lines[@]}"; do
  got=$(kind_of "${lines[$i]}")
  [[ $got == "${expected[$i]-}" ]] || fail "line $((i + 1)) read as $got, written as ${expected[$i]-}: ${lines[$i]}"
  ((${#lines[$i]} <= 255)) || fail "line $((i + 1)) is ${#lines[$i]} characters"
done

# Windows lines end in CR LF: without the CR they read the same.
while IFS= read -r line; do
  got=$(kind_of "${line%$'\r'}")
  [[ $got != none ]] || fail "CR LF line not read: $line"
done < <(sed 's/$/\r/' "$log")

echo "${#lines[@]} lines of every kind read as written"
((failures == 0))
