#!/usr/bin/env bash
# The lnav format: its pattern and its error level are the published line
# grammar's, put together mechanically here, and lnav, installed with it in
# a HOME of its own and run headless, reads every kind of line with the level
# and the fields it was written with, the dump lines part of their header's
# message, LF and CR LF alike.
#
#   lnav_test.sh LNAV FORMAT GRAMMAR_TSV SAMPLE TOOL
set -euo pipefail
export LC_ALL=C

lnav=$1 format=$2 grammar=$3 sample=$4 tool=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
bs=$'\\'  # a backslash

source "$(dirname "$0")/grammar.sh"
load_grammar "$grammar"

# An expression with the names of its groups put on them, in order. A text
# group stays unnamed: the body rules share one expression below, and lnav
# gives a name to one group only. The grammar has no "(" in a bracket.
named() {
  local ere=$1 out='' c i n=0
  local -a list
  IFS=, read -r -a list <<< "$2"
  for ((i = 0; i < ${#ere}; i = i + 1)); do
    c=${ere:i:1}
    if [[ $c == "$bs" ]]; then
      out+=${ere:i:2}
      i=$((i + 1))
      continue
    fi
    out+=$c
    if [[ $c == '(' ]]; then
      [[ -n ${list[n]-} && ${list[n]} != text ]] && out+="?<${list[n]}>"
      n=$((n + 1))
    fi
  done
  printf '%s' "$out"
}

# The one string value of KEY in the format file, its JSON escapes undone
# (the file uses only \\); a message on standard error when there is none.
json_string() {
  local key=$1 raw rest
  local -a found
  mapfile -t found < <(grep -F "\"$key\": \"" "$format")
  if ((${#found[@]} != 1)); then
    echo "the format has ${#found[@]} \"$key\" strings, not one" >&2
    return 1
  fi
  raw=${found[0]#*\"$key\": \"}
  raw=${raw%\"*}
  rest=${raw//"$bs$bs"/}
  if [[ $rest == *"$bs"* ]]; then
    printf '"%s" holds a JSON escape other than %s: %s\n' "$key" "$bs$bs" "$raw" >&2
    return 1
  fi
  printf '%s' "${raw//"$bs$bs"/"$bs"}"
}

# The message rule with its body read by the body rules in the file's order,
# as one alternation: the first that matches is the line's kind, info last.
# (*ANYCRLF) leaves a CR before the newline out of the line, (?m-s) keeps .
# and $ within the first line, and [\s\S]* takes the lines lnav joins to it.
message=$(named "${grammar_rule[message]}" "${grammar_groups[message]}")
[[ $message == *'(?<body>.*)$' ]] || fail "the message rule does not end in its body: $message"
bodies=()
for name in "${grammar_names[@]}"; do
  [[ $name == message || $name == dump ]] && continue
  body=$(named "${grammar_rule[$name]}" "${grammar_groups[$name]}")
  body=${body#^}
  bodies+=("${body%\$}")
done
alternation=$(IFS='|'; printf '%s' "${bodies[*]}")
want_pattern="(*ANYCRLF)(?m-s)${message%'.*)$'}$alternation)\$[\\s\\S]*"
got_pattern=$(json_string pattern) || fail "no pattern in the format"
[[ $got_pattern == "$want_pattern" ]] || fail "the format's pattern is not the grammar's:
  format:  $got_pattern
  grammar: $want_pattern"

# An error line is one whose body is err or syserr.
want_level="${grammar_rule[err]}|${grammar_rule[syserr]}"
got_level=$(json_string error) || fail "no error level in the format"
[[ $got_level == "$want_level" ]] || fail "the format's error level is not the grammar's:
  format:  $got_level
  grammar: $want_level"

# lnav with nothing of its own but the format, and no terminal.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work
unset TERM
mkdir "$HOME"
run_lnav() { timeout 60 "$lnav" "$@" < /dev/null; }

run_lnav -i "$format" > "$work/install.out" 2>&1 || fail "lnav -i: $(cat "$work/install.out")"
# -C loads the installed formats and checks their samples against the
# patterns and levels; it reports errors and, with -W, warnings.
checked=$(run_lnav -W -C 2>&1) || fail "lnav -C failed"
[[ -z $checked ]] || fail "lnav -C reports:
$checked"

# The kind of a message, from the fields its body rule gives.
kind="CASE WHEN hex IS NOT NULL THEN 'err' WHEN errno IS NOT NULL THEN 'syserr'
  WHEN length IS NOT NULL THEN 'data' WHEN log_body = 'Error Log started' THEN 'start'
  ELSE 'info' END"
# The lines lnav joined to a message: the newlines in its text.
continued="length(log_text) - length(replace(log_text, char(10), ''))"

# query FILE COLUMNS: one row a message, its columns parted by |; what lnav
# reports goes to standard error.
query() {
  local file=$1 columns=$2 err=$work/query.err
  run_lnav -n -q -c ";SELECT $columns AS row FROM errorlog ORDER BY log_line" \
    -c ':write-raw-to -' "$file" 2> "$err" || { cat "$err" >&2; return 1; }
  # lnav reports a failed command on standard error and exits 0.
  if [[ -s $err ]]; then
    cat "$err" >&2
    return 1
  fi
}

compare() {
  local what=$1 got=$2 want=$3
  [[ $got == "$want" ]] || fail "$what as lnav reads it:
$(diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || true)"
}

# The fixed sample: every kind, tags holding ] and :, a syserr line without
# the system's text, cut lines, bodies that look like another kind, and CR LF
# lines at the end. Line, time, level, kind, module, pid, tid, hex,
# description, errno, systemText, length, lines joined.
got=$(query "$sample" "log_line || '|' || log_time || '|' || log_level || '|' || $kind || '|' || module
  || '|' || pid || '|' || tid || '|' || quote(hex) || '|' || quote(description) || '|' || quote(errno)
  || '|' || quote(systemText) || '|' || quote(length) || '|' || ($continued)") || fail "lnav did not read $sample"
compare "$sample" "$got" "\
0|2026-12-22 18:05:09.000|info|start|backup|4312|4312|NULL|NULL|NULL|NULL|NULL|0
1|2026-12-22 18:05:09.000|info|info|backup|4312|4420|NULL|NULL|NULL|NULL|NULL|0
2|2026-12-22 18:05:09.000|error|err|backup|4312|4420|'45885202'|'rebuild is already running'|NULL|NULL|NULL|0
3|2026-12-22 18:05:09.000|info|data|backup|4312|4420|NULL|NULL|NULL|NULL|18|2
6|2026-12-22 18:05:10.000|error|err|a]b:c d|4312|4421|'4030'|'logical drive not found'|NULL|NULL|NULL|0
7|2026-12-22 18:05:10.000|info|info|a]b:c d|4312|4421|NULL|NULL|NULL|NULL|NULL|0
8|2026-12-22 18:05:10.000|error|err|a]b:c d|4312|4421|'4030'|'logical drive not found'|NULL|NULL|NULL|0
9|2026-12-22 18:05:11.000|error|syserr|sg|77|77|NULL|NULL|2|'No such file or directory'|NULL|0
10|2026-12-22 18:05:11.000|error|syserr|sg|77|77|NULL|NULL|5|''|NULL|0
11|2026-12-22 18:05:11.000|info|data|sg|77|77|NULL|NULL|NULL|NULL|0|0
12|2026-12-22 18:05:12.000|info|info|NONAME|77|78|NULL|NULL|NULL|NULL|NULL|0
13|2026-12-22 18:05:12.000|error|err|NONAME|77|78|'4030'|'logical drive not found'|NULL|NULL|NULL|0
14|2026-12-22 18:05:13.000|info|start|win|1200|3400|NULL|NULL|NULL|NULL|NULL|0
15|2026-12-22 18:05:13.000|error|syserr|win|1200|3400|NULL|NULL|5|'Access is denied.'|NULL|0
16|2026-12-22 18:05:13.000|error|err|win|1200|3400|'45885202'|'rebuild is already running'|NULL|NULL|NULL|0
17|2026-12-22 18:05:14.000|info|data|win|1200|3400|NULL|NULL|NULL|NULL|3|1
19|2026-12-22 18:05:14.000|info|info|win|1200|3400|NULL|NULL|NULL|NULL|NULL|0"

# Lines the library writes now, through the tool, with LF and with CR LF:
# each is read as the kind it was written as, at its level, and a data
# header keeps its dump lines.
log=$work/written.log
long=$(printf 'x%.0s' {1..300})
printf '0123456789abcdef0123456789abcdef01' > "$work/bytes"
: > "$work/empty"
want=()
write() {
  local row=$1
  shift
  "$tool" log --file "$log" "$@"
  want+=("info|start|0" "$row")
}
write "info|info|0" info 'a plain line'
write "info|info|0" --module 'a]b:c d' info 'a tag with ] and :'
write "info|info|0" --module $'a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9' info 'a tag cut inside a UTF-8 character'
write "info|info|0" info "$long"
write "error|err|0" err 0x4030 'cannot open LD 3'
write "error|err|0" err 0x45885202 'a sense-derived code'
write "error|err|0" err 0x4030 "$long"
write "error|syserr|0" syserr 2 'open failed'
write "error|syserr|0" syserr 2 "$long"
write "info|data|3" data "$work/bytes" 'three dump lines'
write "info|data|0" data "$work/empty" 'no bytes'
write "info|data|3" data "$work/bytes" "$long"
sed 's/$/\r/' "$log" > "$work/written-crlf.log"
for file in "$log" "$work/written-crlf.log"; do
  got=$(query "$file" "log_level || '|' || $kind || '|' || ($continued)") || fail "lnav did not read $file"
  compare "$file" "$got" "$(printf '%s\n' "${want[@]}")"
done

echo "lnav reads the sample and ${#want[@]} written lines as the grammar does"
((failures == 0))
