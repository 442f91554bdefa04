#!/usr/bin/env bash
# The rsyslog configurations of share/errorlog/rsyslog, checked against the
# line grammar and then run: two sending rsyslogd "hosts" and one central
# rsyslogd, all in the foreground on 127.0.0.1 with private configurations,
# ports, work directories and state. Writers log every kind of line (data
# dumps too) into two files a host, one of them rotated in the middle, and
# the central rsyslogd is stopped and started again once. At the end every
# message written must be in the central store, once or (sent again around
# the restart) more, with its fields parsed and its dump lines attached; a
# second run without the restart must store each exactly once.
#
#   rsyslog_test.sh RSYSLOGD ERRORLOG_TOOL SHARE_DIR JQ
#
# SHARE_DIR is share/errorlog, with line-grammar.tsv and rsyslog/. The
# README's copy of the grammar is checked by grammar_test.sh.
set -uo pipefail

rsyslogd=$1 tool=$2 share=$3 jq=$4
grammar=$share/line-grammar.tsv
kit=$share/rsyslog
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- The grammar -----------------------------------------------------------

source "$(dirname "$0")/grammar.sh"
load_grammar "$grammar"
declare -A rule_re rule_groups re_rule
rules=("${grammar_names[@]}")
for name in "${rules[@]}"; do
  rule_re[$name]=${grammar_rule[$name]}
  rule_groups[$name]=${grammar_groups[$name]}
  re_rule[${grammar_rule[$name]}]=$name
done
((${#rules[@]} == 7)) || fail "line-grammar.tsv: ${#rules[@]} rules, expected 7"
message_re=${rule_re[message]}

# A RainerScript string holds a backslash doubled; a lone one would be some
# other escape, which the rules do not use.
unescape() {
  local text=$1
  local bare=${text//'\\'/}
  [[ $bare == *'\'* ]] && return 1
  printf '%s' "${text//'\\'/'\'}"
}

# Every expression of the rules is a rule of the grammar, and every value
# re_extract stores goes under the name the grammar gives that group.
used=()
rules_file=$kit/errorlog-rules.conf
calls=$(grep -o 're_\(match\|extract\)(' "$rules_file" | wc -l)
quoted=$(grep -o "re_\(match\|extract\)([^,]*, '[^']*'" "$rules_file" | wc -l)
((calls > 0 && calls == quoted)) || fail "errorlog-rules.conf: $calls re_match/re_extract calls, $quoted with a quoted expression"
named_re="set \\\$[.!]([A-Za-z]+) = (\\\$[.][a-z]+ & )?(cnum\\()?re_extract\\([^,]+, '([^']*)', 0, ([0-9]+), "
extracts=0
while IFS= read -r line; do
  while [[ $line =~ re_(match|extract)\([^,]*,\ \'([^\']*)\'(.*)$ ]]; do
    line=${BASH_REMATCH[3]}
    if ! re=$(unescape "${BASH_REMATCH[2]}"); then
      fail "errorlog-rules.conf: an escape other than a doubled backslash in '${BASH_REMATCH[2]}'"
    elif [[ -z ${re_rule[$re]:-} ]]; then
      fail "errorlog-rules.conf: '$re' is no rule of line-grammar.tsv"
    else
      used+=("${re_rule[$re]}")
    fi
  done
done <"$rules_file"
while IFS= read -r line; do
  [[ $line == *re_extract\(* ]] || continue
  if [[ ! $line =~ $named_re ]]; then
    fail "errorlog-rules.conf: re_extract outside 'set \$!NAME = re_extract(..., 0, GROUP, ...)': $line"
    continue
  fi
  field=${BASH_REMATCH[1]} group=${BASH_REMATCH[5]}
  re=$(unescape "${BASH_REMATCH[4]}") || continue
  name=${re_rule[$re]:-}
  [[ -n $name ]] || continue
  IFS=, read -r -a names <<<"${rule_groups[$name]}"
  extracts=$((extracts + 1))
  [[ ${names[group - 1]:-} == "$field" ]] ||
    fail "errorlog-rules.conf: group $group of rule $name is '${names[group - 1]:-none}', stored as '$field'"
done <"$rules_file"
for name in "${rules[@]}"; do
  [[ " ${used[*]} " == *" $name "* ]] || fail "errorlog-rules.conf: rule $name is not used"
done

# The sender starts a message at a message line of the grammar.
start_re=$(sed -n 's/^ *startmsg\.regex="\(.*\)"$/\1/p' "$kit/errorlog-sender.conf")
if ! re=$(unescape "$start_re") || [[ $re != "$message_re" ]]; then
  fail "errorlog-sender.conf: startmsg.regex '$start_re' is not the message rule of line-grammar.tsv"
fi
echo "grammar: ${#rules[@]} rules; $calls expressions and $extracts group names of the rsyslog rules, startmsg.regex: checked"

# --- Running rsyslog ---------------------------------------------------------

base=$(mktemp -d /tmp/errorlog-rsyslog-XXXXXX) || exit 1
declare -A daemon_pid
cleanup() {
  local name pid
  for name in "${!daemon_pid[@]}"; do
    pid=${daemon_pid[$name]}
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

listening() {
  if command -v ss >/dev/null; then
    [[ -n $(ss -Hltn "sport = :$1" 2>/dev/null) ]]
  else
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
  fi
}

# name conf: an rsyslogd in the foreground, bounded in time; its pid is that
# of the timeout around it, which passes the signal on.
start_daemon() {
  local name=$1 dir=$2
  timeout -k 5 400 "$rsyslogd" -n -f "$dir/rsyslog.conf" -i "$dir/rsyslogd.pid" \
    >"$dir/stdout.txt" 2>&1 &
  daemon_pid[$name]=$!
}

stop_daemon() {
  local name=$1 pid=${daemon_pid[$1]}
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  unset "daemon_pid[$name]"
}

# dir kind: a private top-level configuration around a kit file, with the
# placeholders filled in; internal messages go to a file of its own.
configure() {
  local dir=$1 kit_file=$2 globals=$3
  shift 3
  mkdir -p "$dir/work"
  local sed_args=() pair
  for pair in "$@"; do sed_args+=(-e "s|${pair%%=*}|${pair#*=}|g"); done
  sed "${sed_args[@]}" "$kit_file" >"$dir/${kit_file##*/}"
  if grep -n '@[A-Z_]*@' "$dir/${kit_file##*/}"; then
    fail "${kit_file##*/}: a placeholder is left"
  fi
  cat >"$dir/rsyslog.conf" <<EOF
global(workDirectory="$dir/work" processInternalMessages="on" $globals)
include(file="$dir/${kit_file##*/}")
*.* action(type="omfile" file="$dir/rsyslogd.log")
EOF
  local check
  if ! check=$("$rsyslogd" -N1 -f "$dir/rsyslog.conf" 2>&1); then
    fail "${kit_file##*/}: rsyslogd -N1 failed"
    printf '%s\n' "$check"
    return 1
  fi
}

configure_central() {
  configure "$1" "$kit/errorlog-central.conf" 'net.enableDNS="off"' \
    "@LISTEN_ADDRESS@=127.0.0.1" "@RELP_PORT@=$2" "@STORE_DIR@=$1/store" \
    "/usr/share/errorlog/rsyslog/errorlog-rules.conf=$kit/errorlog-rules.conf"
}

wait_listening() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    listening "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Starts the central rsyslogd of run directory $1: again on $central_port
# when it is set, else on the first free port of a few drawn at random.
start_central() {
  local dir=$1 port attempt
  if [[ -n $central_port ]]; then
    start_daemon central "$dir"
    wait_listening "$central_port" && return 0
    fail "the central rsyslogd is not listening on $central_port again"
    return 1
  fi
  for attempt in 1 2 3 4 5; do
    port=$((20000 + (RANDOM * 32768 + RANDOM + $$) % 40000))
    listening "$port" && continue
    configure_central "$dir" "$port" || return 1
    start_daemon central "$dir"
    if wait_listening "$port"; then
      central_port=$port
      return 0
    fi
    stop_daemon central
  done
  fail "no port for the central rsyslogd"
  return 1
}

# The expected texts: the descriptions of the codes logged and the system's
# texts of the error numbers.
declare -A description system_text
for code in 0x45885202 0x7; do description[$code]=$("$tool" describe "$code" | cut -f2); done
for errno in 2 13; do system_text[$errno]=$(perl -e '$! = shift; print "$!"' "$errno"); done

# The data files, made before the writers run: LENGTH bytes each.
data_file() { printf '%s' "$base/data-$1.bin"; }
for length in 0 15 17 18 31 33 47 49 63 65; do
  for ((i = 0; i < length; i++)); do printf "\\x$(printf %02x $(((i * 37 + 112) % 256)))"; done >"$(data_file "$length")"
done

long_text=$(printf 'x%.0s' {1..300})

# host file module phase: one writer's lines, each through a handle of its
# own (so each starts with "Error Log started"), and what each should read
# as, one JSON object a line in manifest-HOST-FILE.
write_lines() {
  local host=$1 file=$2 module=$3 phase=$4 dir=$5
  local path=$dir/$host/logs/$file.log manifest=$dir/manifest-$host-$file.jsonl
  local n=0 id
  entry() { "$jq" -nc --arg host "$host" --arg file "$file.log" --arg module "$module" --arg id "$id" "$@" \
    '$ARGS.named'; }
  log() { timeout 10 "$tool" log --file "$path" --module "$module" "$@" || echo "FAIL: errorlog log $*" >&2; }
  next() { n=$((n + 1)); id="$host-$file-$phase-$n"; }

  next; log info "$id a plain line"
  entry --arg kind info --arg text "$id a plain line"
  next; local odd=$'tab\there "quoted" back\\slash \\n %s %% {} caf\xc3\xa9'
  log info "$id $odd"
  entry --arg kind info --arg text "$id $odd"
  next; log err 0x45885202 "$id rebuild start"
  entry --arg kind err --arg text "$id rebuild start" --arg hex 45885202 \
    --arg description "${description[0x45885202]}"
  next; log err 0x7 "$id text with - syserr: (5) in it"
  entry --arg kind err --arg text "$id text with - syserr: (5) in it" --arg hex 7 \
    --arg description "${description[0x7]}"
  next; log syserr 2 "$id open failed"
  entry --arg kind syserr --arg text "$id open failed" --argjson errno 2 --arg systemText "${system_text[2]}"
  next; log syserr 13 "$id text with - (0x5) in it"
  entry --arg kind syserr --arg text "$id text with - (0x5) in it" --argjson errno 13 \
    --arg systemText "${system_text[13]}"
  local length
  for length in 18 $((phase * 16 - 1)) $((phase * 16 + 1)); do
    next; log data "$(data_file "$length")" "$id sense data"
    entry --arg kind data --arg text "$id sense data" --argjson length "$length" \
      --arg bytes "$(od -An -v -tx1 "$(data_file "$length")" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')" \
      --argjson ndump $(((length + 15) / 16))
  done
  if ((phase == 1)); then
    next; log data "$(data_file 0)" "$id nothing to dump"
    entry --arg kind data --arg text "$id nothing to dump" --argjson length 0 --argjson ndump 0
    next; log err 0x45885202 "$id $long_text"
    entry --arg kind err --argjson cut true --arg hex 45885202 --arg description "${description[0x45885202]}"
  fi
} >>"$5/manifest-$1-$2.jsonl"

hosts=(hostA hostB)
files=(app disk)
declare -A module_of=([app]=app [disk]='disk:1]')

# phase dir: all writers at once, one a file.
write_phase() {
  local host file writers=()
  for host in "${hosts[@]}"; do
    for file in "${files[@]}"; do
      write_lines "$host" "$file" "${module_of[$file]}" "$1" "$2" &
      writers+=($!)
    done
  done
  wait "${writers[@]}"
}

# The messages the files hold, as imfile cuts them: a message line and the
# lines after it up to the next one. One JSON object {host, raw} a message.
file_messages() {
  local host=$1 file raw line messages=()
  for file in "${@:2}"; do
    [[ -f $file ]] || continue
    raw=
    while IFS= read -r line; do
      if [[ $line =~ $message_re ]]; then
        [[ -n $raw ]] && messages+=("$raw")
        raw=$line
      else
        raw+=$'\n'$line
      fi
    done <"$file"
    [[ -n $raw ]] && messages+=("$raw")
  done
  "$jq" -nc --arg host "$host" '$ARGS.positional[] | {host: $host, raw: .}' --args "${messages[@]}"
}

# dir seconds: waits until every message of the hosts' files is in the
# central store, or the time is up; leaves the messages in written.jsonl.
wait_shipped() {
  local dir=$1 deadline=$((SECONDS + $2)) host written received
  for host in "${hosts[@]}"; do
    file_messages "$host" "$dir/$host"/logs/*.log.1 "$dir/$host"/logs/*.log
  done >"$dir/written.jsonl"
  written=$(wc -l <"$dir/written.jsonl")
  while :; do
    received=$(cat "$dir"/central/store/*.json 2>/dev/null |
      "$jq" -c '{host, raw}' 2>/dev/null | sort -u | wc -l)
    ((received >= written)) && return 0
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

# run NAME RESTART: one run; prints its figures; the store must hold every
# message, and with RESTART=no each exactly once.
run() {
  local name=$1 restart=$2 dir=$base/$1 host file
  central_port=
  mkdir -p "$dir/central"
  start_central "$dir/central" || return
  for host in "${hosts[@]}"; do
    mkdir -p "$dir/$host/logs"
    configure "$dir/$host" "$kit/errorlog-sender.conf" "localHostname=\"$host\"" \
      "@LOG_FILES@=$dir/$host/logs/*.log" "@CENTRAL_HOST@=127.0.0.1" "@CENTRAL_PORT@=$central_port" || return
    start_daemon "$host" "$dir/$host"
  done

  write_phase 1 "$dir"
  # imfile holds a file's last message until it knows that no dump line
  # follows (readTimeout), and drops it if the file goes first: the files
  # are moved once all they hold has been shipped.
  wait_shipped "$dir" 90 || fail "$name: not all shipped before the rotation"
  for host in "${hosts[@]}"; do mv "$dir/$host/logs/app.log" "$dir/$host/logs/app.log.1"; done
  write_phase 2 "$dir"
  if [[ $restart == yes ]]; then
    stop_daemon central
    write_phase 3 "$dir"
    start_central "$dir/central" || return
  fi
  write_phase 4 "$dir"
  wait_shipped "$dir" 120
  for host in "${hosts[@]}"; do stop_daemon "$host"; done
  stop_daemon central

  # Each record is in the file of its host, with the host's name and its
  # file, and every line of it read.
  for file in "$dir"/central/store/*.json; do
    host=${file##*/}
    host=${host%.json}
    "$jq" -r --arg host "$host" --arg logs "$dir/$host/logs/" '
      select(.host != $host or (.file | startswith($logs) | not) or .kind == "other" or .kind == "dump"
             or .other != null or (.pid | type) != "number" or (.tid | type) != "number" or .time == null)
      | "  \(tojson)"' "$file" >"$dir/record-errors.txt"
    if [[ -s $dir/record-errors.txt ]]; then
      fail "$name: $(wc -l <"$dir/record-errors.txt") records of $host.json with a wrong host, file or kind"
      head -5 "$dir/record-errors.txt" | cut -c -400
    fi
  done
  cat "$dir"/central/store/*.json 2>/dev/null >"$dir/received.jsonl"

  # Figures: every message written, received once or more.
  local figures
  figures=$("$jq" -rn --slurpfile written "$dir/written.jsonl" --slurpfile received "$dir/received.jsonl" '
    ($received | map({host, raw})) as $all | ($all | unique) as $once |
    "\($written | length) \($all | length) \($written - $once | length) \(($all | length) - ($once | length)) \($once - $written | length)"')
  local count_written count_received lost duplicated unexpected
  read -r count_written count_received lost duplicated unexpected <<<"$figures"
  echo "$name: written $count_written, received $count_received, lost $lost, duplicated $duplicated, unexpected $unexpected"
  ((count_written > 0)) || fail "$name: nothing written"
  ((lost == 0)) || {
    fail "$name: $lost messages lost"
    "$jq" -rn --slurpfile written "$dir/written.jsonl" --slurpfile received "$dir/received.jsonl" \
      '$written - ($received | map({host, raw})) | .[] | "  lost: \(tojson)"' | head -20
  }
  ((unexpected == 0)) || fail "$name: $unexpected records that were never written"
  [[ $restart == yes ]] || ((duplicated == 0)) || fail "$name: $duplicated duplicates without a restart"

  # Fields: each line reads as the writer meant it, its dump attached.
  cat "$dir"/manifest-*.jsonl >"$dir/manifest.jsonl"
  "$jq" -rn --slurpfile manifest "$dir/manifest.jsonl" --slurpfile received "$dir/received.jsonl" '
    ($received | map(select(.kind != "start")) | map({key: "\(.host) \(.text | split(" ")[0])", value: .})
      | from_entries) as $by
    | $manifest[] | . as $e | $by["\($e.host) \($e.id)"] as $r
    | if $r == null then "\($e.id): not in the store"
      else
        ($e | del(.host, .file, .id, .cut, .ndump) | to_entries[] | select($r[.key] != .value)
          | "\($e.id): \(.key) is \($r[.key] | tojson), expected \(.value | tojson)"),
        (if ($r.dump // [] | length) != ($e.ndump // 0)
          then "\($e.id): \($r.dump // [] | length) dump lines, expected \($e.ndump // 0)" else empty end),
        (if ($r.dump // []) != ($r.raw | split("\n") | .[1:])
          then "\($e.id): dump \($r.dump | tojson), raw \($r.raw | tojson)" else empty end),
        (if $e.cut and ($r.text | startswith($e.id) and endswith("...") | not)
          then "\($e.id): text \($r.text | tojson) is not cut" else empty end),
        (if ($r.file | split("/") | last | startswith($e.file) | not)
          then "\($e.id): file \($r.file)" else empty end)
      end' >"$dir/field-errors.txt"
  if [[ -s $dir/field-errors.txt ]]; then
    fail "$name: $(wc -l <"$dir/field-errors.txt") fields wrong"
    head -20 "$dir/field-errors.txt" | cut -c -400
  fi
  # Each handle's first line, the start line, stored under its module.
  local starts entries
  starts=$("$jq" -rn --slurpfile received "$dir/received.jsonl" \
    '$received | map(select(.kind == "start") | {host, raw}) | unique | length')
  entries=$(wc -l <"$dir/manifest.jsonl")
  ((starts == entries)) || fail "$name: $starts start lines stored, $entries written"
  echo "$name: $entries lines of every kind and as many start lines checked field by field"
}

run restart yes
run steady no

if ((failures)); then
  echo "$failures failures; the rsyslogd logs:"
  for file in "$base"/*/*/rsyslogd.log "$base"/*/*/stdout.txt; do
    [[ -s $file ]] && { echo "== $file"; tail -20 "$file"; }
  done
  exit 1
fi
