#!/usr/bin/env bash
# The shipping path as operators run it, with the real programs: two hosts,
# each with three processes logging every kind of line to one file through
# the library and a sender following it into a PostgreSQL server of the
# test's own, while at random moments the server is killed and restarted,
# a sender is killed and restarted, the file is rotated with the shipped
# logrotate configuration (under load, after a quiet spell, while the
# sender is down) and a sender is stopped while the server is down. Then
# every record of every file, live, rotated and compressed, must be in the
# table exactly once, as parse reads that file, and every dump's bytes must
# be the bytes written. The figures are printed. Last, what a sender that
# was away for two rotations cannot ship is shown and counted.
# Skipped (77) where no server is installed.
#
#   ship_scenario_test.sh TOOL SCHEMA_SQL LOGROTATE LOGROTATE_CONFIG
#
# SCENARIO_SEED repeats a run's random moments (each run prints its seed);
# SCENARIO_KEEP keeps the test's folder for a look.
set -uo pipefail
export LC_ALL=C

tool=$1 schema=$2 logrotate=$3 rotate_config=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres.sh
source "$here/postgres.sh"
pg_find || { echo "SKIP: no PostgreSQL server (initdb) installed"; exit 77; }
command -v psql >/dev/null && command -v jq >/dev/null || { echo "SKIP: psql or jq missing"; exit 77; }

# How long the writers write, in seconds, and the pause after each call of
# a writer's: about a hundred calls a second each, enough lines to meet
# every event mid-stream and few enough to check on a loaded machine.
seconds=25 pace=0.01
seed=${SCENARIO_SEED:-$RANDOM}
RANDOM=$seed

work=$(mktemp -d)
# The server's user reaches its folder inside.
chmod 711 "$work"
declare -A sender=()
writers=()
cleanup() {
  local pid
  touch "$work/stop"
  for pid in "${writers[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${sender[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  pg_kill
  pg_stop
  if [[ -n ${SCENARIO_KEEP:-} ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
note() { echo "  $(printf '%5.1f' "$(elapsed)") s  $*"; }
started_at=$(date +%s.%N)
elapsed() { awk -v s="$started_at" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }'; }

# A pause of a random length between MIN and MAX tenths of a second: when
# the next event comes, not how long anything takes.
pause() { sleep "$(awk -v t=$(($1 + RANDOM % ($2 - $1 + 1))) 'BEGIN { printf "%.1f", t / 10 }')"; }

count() { pg_sql -c "SELECT count(*) FROM errorlog_records $*"; }

# ---- The server, the table, and a count of what was delivered --------------

pg_init "$work/db" || { echo "FAIL: initdb"; exit 1; }
pg_start || { echo "FAIL: the server did not start"; exit 1; }
pg_fixed_port=1
# Every row a sender offers is noted, in the same transaction, before the
# key decides whether it is stored: rows offered again (a batch committed
# before a kill and sent again after it) are the redelivered ones. The
# table itself is the shipped one.
pg_sql -f "$schema" -c '
  CREATE TABLE scenario_offered (host text, file_id text, "offset" bigint);
  CREATE FUNCTION scenario_offer() RETURNS trigger LANGUAGE plpgsql AS
    $$BEGIN INSERT INTO scenario_offered VALUES (NEW.host, NEW.file_id, NEW."offset"); RETURN NEW; END$$;
  CREATE TRIGGER scenario_offer BEFORE INSERT ON errorlog_records
    FOR EACH ROW EXECUTE FUNCTION scenario_offer();' >/dev/null || { echo "FAIL: the schema"; exit 1; }

# The whole server killed at once, as a crash of its machine would: the
# postmaster and every process it started.
pg_kill() {
  local main children pid
  [[ -f $pg_dir/data/postmaster.pid ]] || return 0
  main=$(head -n 1 "$pg_dir/data/postmaster.pid")
  kill -0 "$main" 2>/dev/null || return 0
  children=$(ps -o pid= --ppid "$main")
  kill -9 "$main" $children 2>/dev/null
  for pid in $main $children; do
    wait_until 30 eval "! kill -0 $pid 2>/dev/null" || fail "a server process ($pid) outlived SIGKILL"
  done
}

# ---- Two hosts: their files, their writers, their senders ------------------

# The shipped logrotate configuration with only its path changed, a copy
# and a state of its own for each host, so that each host rotates alone.
for host in a b; do
  mkdir -p "$work/$host" "$work/bytes"
  awk -v path="$work/$host/*.log" '
    !done && !/^[[:space:]]*#/ && /\{[[:space:]]*$/ { print path " {"; done = 1; next }
    { print }' "$rotate_config" >"$work/$host.logrotate"
  chmod 644 "$work/$host.logrotate"
  [[ $(diff "$rotate_config" "$work/$host.logrotate" | grep -c '^[<>]') == 2 ]] ||
    { echo "FAIL: the configuration's path line was not found"; exit 1; }
done
rotations=0
rotate() {
  "$logrotate" -s "$work/$1.rotate-state" -f "$work/$1.logrotate" 2>>"$work/logrotate.err" ||
    fail "logrotate failed: $(tail -n 1 "$work/logrotate.err")"
  rotations=$((rotations + 1))
}

# The bytes each writer dumps: eight lengths around a dump line's 16 bytes
# and a few lines long, random, so a byte placed wrongly shows.
for w in a1 a2 a3 b1 b2 b3; do
  for k in 0 1 2 3 4 5 6 7; do
    size=$(cut -d' ' -f$((k + 1)) <<<"1 15 16 17 40 100 255 300")
    head -c "$size" /dev/urandom >"$work/bytes/$w.$k"
  done
done

# A writer: one process of the tool a call, each logging a line of a kind
# in turn (info, an error, a sense-derived error, a system error, two
# dumps), its text "n=N ..." numbering the writer's calls. It stops between
# calls while HOST.pause exists, and says so with WRITER.paused.
writer() {
  local host=$1 w=$2 n=0 status
  local log=$work/$host/app.log
  while [[ ! -e $work/stop ]]; do
    if [[ -e $work/$host.pause ]]; then
      touch "$work/$w.paused"
      while [[ -e $work/$host.pause && ! -e $work/stop ]]; do sleep 0.05; done
      rm -f "$work/$w.paused"
      continue
    fi
    n=$((n + 1))
    case $((n % 6)) in
      0) "$tool" log --file "$log" --module "$w" info "n=$n rebuild is at $((n % 100)) %" ;;
      1) "$tool" log --file "$log" --module "$w" err 0x4030 "n=$n cannot open LD $((n % 8))" ;;
      2) "$tool" log --file "$log" --module "$w" err 0x45885202 "n=$n rebuild start on LD $((n % 8))" ;;
      3) "$tool" log --file "$log" --module "$w" syserr $((n % 40 + 1)) "n=$n cannot read the drive list" ;;
      *) "$tool" log --file "$log" --module "$w" data "$work/bytes/$w.$((n / 6 % 8))" "n=$n sense of $((n / 6 % 8))" ;;
    esac
    status=$?
    ((status == 0)) || echo "$n $status" >>"$work/writers.failed"
    echo "$n" >"$work/$w.count"
    sleep "$pace"
  done
}

start_sender() {
  "$tool" ship --host "$1" --state "$work/$1.state" "$work/$1/app.log" 2>>"$work/$1.err" &
  sender[$1]=$!
}
# stop_sender HOST SIGNAL: the sender's exit status once it has ended.
stop_sender() {
  local pid=${sender[$1]}
  kill "-$2" "$pid"
  wait "$pid" 2>/dev/null
  local status=$?
  unset "sender[$1]"
  return $status
}
# The sender has moved on to the file at the path: its state names it.
moved_on() {
  [[ -f $work/$1.state && -f $work/$1/app.log ]] &&
    [[ $(awk '$1 == "path" { print $4 }' "$work/$1.state") == "$(stat -c %i "$work/$1/app.log")" ]]
}
stored_more() { (($(count "WHERE host = '$1'") > $2)); }
# Rotated under load; the next event waits until the sender read the file
# renamed to its end, so that no sender is ever behind by two rotations,
# which the configuration's delaycompress does not cover (see the end).
rotate_and_follow() {
  rotate "$1"
  wait_until 60 moved_on "$1" || fail "host $1: the sender did not go on to the new file within a minute"
}

echo "seed $seed (SCENARIO_SEED=$seed repeats the moments)"
start_sender a
start_sender b
for host in a b; do
  for i in 1 2 3; do
    writer "$host" "$host$i" &
    writers+=($!)
  done
done
writing_from=$SECONDS
for host in a b; do
  wait_until 60 stored_more "$host" 0 || fail "host $host: nothing stored within a minute"
done

# ---- The events, in an order that covers each case once --------------------

pause 5 20
note "rotate a under load"
rotate_and_follow a

pause 5 20
note "kill -9 sender b, then start it again"
stop_sender b 9
pause 2 15
start_sender b

pause 5 20
note "kill -9 the server, then start it again"
pg_kill
pause 5 20
pg_start || fail "the server did not start again after SIGKILL"

# Host b quiet: its writers stop between calls, three lines come, then
# nothing for a few seconds, then the rotation and one line at once.
pause 5 15
note "host b: 3 lines, quiet, rotate, 1 line"
touch "$work/b.pause"
paused() { [[ -e $work/b1.paused && -e $work/b2.paused && -e $work/b3.paused ]]; }
wait_until 60 paused || fail "host b: the writers did not stop"
printf 'n=1 quiet one\nn=2 quiet two\nn=3 quiet three\n' | "$tool" log --file "$work/b/app.log" --module qb info
sleep 3
rotate b
"$tool" log --file "$work/b/app.log" --module qb info "n=4 the first line after the rotation"
echo 4 >"$work/qb.count"
stored_quiet() { (($(count "WHERE module = 'qb' AND text LIKE 'n=4 %'") == 1)); }
wait_until 60 stored_quiet || fail "host b: the line after a quiet rotation was not stored within a minute"
rm "$work/b.pause"
wait_until 60 moved_on b || fail "host b: the sender did not go on to the new file"

pause 5 15
note "server down; sender a stopped with SIGTERM; rotate a; server up; sender a again"
# Counted before the stop: the sender may see it before pg_ctl returns.
away_lines() { grep -c 'database is away' "$work/a.err"; }
away_before=$(away_lines)
pg_stop
wait_until 60 eval '(($(away_lines) > away_before))' || fail "sender a did not tell that the database is away"
stop_sender a TERM
status=$?
# 1: stopped with records it could not store, which it reads again.
((status == 0 || status == 1)) || fail "sender a stopped while the database was down: exit status $status"
note "  sender a exited $status"
rotate a
pause 5 15
pg_start || fail "the server did not start again after a stop"
start_sender a
wait_until 60 moved_on a || fail "host a: the restarted sender did not read on into the new file"

pause 5 15
note "rotate a and kill -9 its sender at once, then start it again"
rotate a
stop_sender a 9
pause 2 10
start_sender a
wait_until 60 moved_on a || fail "host a: the restarted sender did not drain the rotated file"

pause 5 15
note "rotate b under load"
rotate_and_follow b

while ((SECONDS < writing_from + seconds)); do sleep 0.2; done
touch "$work/stop"
wait "${writers[@]}"
writers=()
note "writers stopped"
[[ -s $work/writers.failed ]] && fail "$(wc -l <"$work/writers.failed") writer calls failed: $(head -n 3 "$work/writers.failed")"

# ---- Caught up: every record of every file -----------------------------------

check=$work/check
mkdir "$check"
# Each file of a host as parse reads it on its own, a compressed one from
# a plain copy, so that its lines are numbered and its offsets counted as
# the sender saw them.
for host in a b; do
  : >"$check/$host.files"
  for file in "$work/$host"/app.log*; do
    name=${file##*/}
    case $file in
      *.gz) zcat "$file" >"$check/$host-$name.plain" || fail "$file does not decompress"
            source_file=$check/$host-$name.plain ;;
      *) source_file=$file ;;
    esac
    "$tool" parse "$source_file" | jq -cS . >"$check/$host-$name.jsonl"
    echo "$name" >>"$check/$host.files"
  done
  cat "$check/$host"-*.jsonl | wc -l >"$check/$host.expected"
done
caught_up() { (($(count "WHERE host = '$1'") >= $(cat "$check/$1.expected"))); }
for host in a b; do
  wait_until 60 caught_up "$host" || note "host $host: not caught up within a minute"
  stop_sender "$host" TERM
  status=$?
  ((status == 0)) || fail "host $host: the sender stopped with SIGTERM exited $status"
done
note "senders stopped"

# The rows of a host, as parse's objects (the columns by parse's names,
# NULL ones left out), in a file for each file id, in the order of their
# offsets.
rows_by_file() {
  pg_sql -F $'\t' -c "SELECT file_id, jsonb_strip_nulls(jsonb_build_object('line', line, 'kind', kind, 'time', \"time\",
      'module', module, 'pid', pid, 'tid', tid, 'text', text, 'code', code, 'hex', hex,
      'description', description, 'status', status, 'senseKey', sense_key, 'asc', \"asc\", 'ascq', ascq,
      'fields', fields, 'errno', errno, 'systemText', system_text, 'length', length, 'bytes', bytes,
      'truncated', truncated, 'ambiguous', ambiguous, 'bytesCut', bytes_cut, 'undecided', undecided,
      'attached', attached, 'reason', reason, 'first', \"first\", 'last', \"last\", 'headers', headers,
      'raw', raw, 'cut', cut)) FROM errorlog_records WHERE host = '$1' ORDER BY file_id, \"offset\"" |
    awk -F'\t' -v dir="$check" -v host="$1" '{ out = dir "/rows-" host "-" $1; print $2 > out }'
  local rows
  for rows in "$check/rows-$1-"*; do
    [[ -f $rows ]] || continue
    jq -cS . "$rows" >"$rows.jsonl" && rm "$rows"
  done
}

# Each file's records against the rows of the file id whose first row is
# the file's first record (a line of one process at one moment, which no
# other file begins with). Records of no row are lost; rows of no record,
# or of a file id that matches no file, are stored twice or wrongly.
total_written=0 total_stored=0 total_lost=0 total_extra=0
for host in a b; do
  rows_by_file "$host"
  declare -A group_of=()
  for rows in "$check/rows-$host-"*.jsonl; do
    [[ -f $rows ]] || continue
    group_of[$(head -n 1 "$rows")]=$rows
  done
  written=0 lost=0 extra=0
  declare -A matched=()
  while read -r name; do
    records=$check/$host-$name.jsonl
    written=$((written + $(wc -l <"$records")))
    [[ -s $records ]] || continue
    rows=${group_of[$(head -n 1 "$records")]:-}
    if [[ -z $rows ]]; then
      fail "host $host: no row of $name's first record: $(head -n 1 "$records")"
      lost=$((lost + $(wc -l <"$records")))
      continue
    fi
    matched[$rows]=1
    sort "$records" >"$check/records.sorted"
    sort "$rows" >"$check/rows.sorted"
    missing=$(comm -23 "$check/records.sorted" "$check/rows.sorted" | wc -l)
    surplus=$(comm -13 "$check/records.sorted" "$check/rows.sorted" | wc -l)
    if ((missing + surplus > 0)); then
      fail "host $host, $name: $missing records not stored as parse reads them, $surplus rows that are not its records:"
      diff "$records" "$rows" | head -n 10
    fi
    lost=$((lost + missing))
    extra=$((extra + surplus))
  done <"$check/$host.files"
  for rows in "$check/rows-$host-"*.jsonl; do
    [[ -f $rows && -z ${matched[$rows]:-} ]] || continue
    fail "host $host: $(wc -l <"$rows") rows under a file id that is no file's: $(head -n 1 "$rows")"
    extra=$((extra + $(wc -l <"$rows")))
  done
  unset group_of matched
  stored=$(count "WHERE host = '$host'")
  redelivered=$(pg_sql -c "SELECT count(*) - count(DISTINCT (file_id, \"offset\")) FROM scenario_offered WHERE host = '$host'")
  printf '  host %s: %d files; records written %d, stored %d, lost %d, duplicated or wrong %d, redelivered %d\n' \
    "$host" "$(wc -l <"$check/$host.files")" "$written" "$stored" "$lost" "$extra" "$redelivered"
  total_written=$((total_written + written)) total_stored=$((total_stored + stored))
  total_lost=$((total_lost + lost)) total_extra=$((total_extra + extra))
done

# ---- Each writer's calls, counted apart from parse ---------------------------

# Every call n of every writer is one message line in the files and one row,
# whatever parse makes of it.
cat "$work"/*.count >/dev/null 2>&1
for w in a1 a2 a3 b1 b2 b3 qb; do echo "$w $(cat "$work/$w.count")"; done >"$check/calls"
calls=$(awk '{ n += $2 } END { print n }' "$check/calls")
message_tags() { jq -r 'select(.kind != "start" and .kind != "dump" and (.text // "" | startswith("n="))) |
  .module + " " + (.text | capture("^n=(?<n>[0-9]+) ").n)'; }
cat "$check"/[ab]-*.jsonl | message_tags | sort >"$check/file-tags"
pg_sql -c "SELECT module || ' ' || substring(text FROM '^n=([0-9]+) ') FROM errorlog_records
           WHERE kind NOT IN ('start', 'dump') AND text LIKE 'n=%'" | sort >"$check/row-tags"
# tally TAGS: lost and duplicated calls against the writers' counts.
tally() {
  awk 'FNR == NR { for (i = 1; i <= $2; i++) want[$1 " " i] = 1; next }
       { seen[$0]++ }
       END { for (t in want) { if (!(t in seen)) lost++; else if (seen[t] > 1) dup += seen[t] - 1 }
             for (t in seen) if (!(t in want)) stray += seen[t]
             print lost + 0, dup + 0, stray + 0 }' "$check/calls" "$1"
}
read -r file_lost file_dup file_stray <<<"$(tally "$check/file-tags")"
read -r row_lost row_dup row_stray <<<"$(tally "$check/row-tags")"
printf '  writer calls %d: in the files lost %d, twice %d; in the table lost %d, twice %d\n' \
  "$calls" "$file_lost" "$file_dup" "$row_lost" "$row_dup"
((file_lost + file_dup + file_stray == 0)) || fail "the files do not hold each call once: lost $file_lost, twice $file_dup, unknown $file_stray"
((row_lost + row_dup + row_stray == 0)) || fail "the table does not hold each call once: lost $row_lost, twice $row_dup, unknown $row_stray"

# ---- Every dump byte the one written ------------------------------------------

# A data row's bytes against the file its writer dumped: "??" only where
# parse could not tell whose a line is, nothing past a truncated dump.
for f in "$work"/bytes/*; do printf '%s\t%s\n' "${f##*/}" "$(od -An -tx1 -v "$f" | tr -d ' \n')"; done |
  jq -Rn '[inputs | split("\t") | {key: .[0], value: .[1]}] | from_entries' >"$check/dumped.json"
pg_sql -c "SELECT jsonb_build_object('module', module, 'text', text, 'bytes', bytes, 'truncated', truncated)
           FROM errorlog_records WHERE kind = 'data'" >"$check/data-rows.jsonl"
data_rows=$(wc -l <"$check/data-rows.jsonl")
wrong=$(jq -c --slurpfile dumped "$check/dumped.json" '
  (.module + "." + (.text | capture(" sense of (?<k>[0-9])$").k)) as $name
  | $dumped[0][$name] as $want
  | (.bytes // "") as $got
  | select(($got | length) > ($want | length) or (.truncated != true and ($got | length) != ($want | length))
           or any(range(0; $got | length; 2); $got[.:. + 2] != "??" and $got[.:. + 2] != $want[.:. + 2]))
  | {module: .module, text: .text, bytes: .bytes}' "$check/data-rows.jsonl") ||
  fail "the dumps could not be checked"
undecided=$(jq -r '.bytes // "" | [scan("\\?\\?")] | length' "$check/data-rows.jsonl" | awk '{ n += $1 } END { print n + 0 }')
dump_bytes=$(jq -r '.bytes // "" | length / 2' "$check/data-rows.jsonl" | awk '{ n += $1 } END { print n + 0 }')
printf '  dumps %d: %d bytes stored, %d of them undecided (??), %d dumps with a wrong byte\n' \
  "$data_rows" "$dump_bytes" "$undecided" "$(grep -c . <<<"$wrong")"
[[ -z $wrong ]] || fail "dumps with bytes that were not written: $(head -n 3 <<<"$wrong")"

echo "records written $total_written, stored $total_stored, lost $total_lost, duplicated or wrong $total_extra;" \
  "$rotations rotations; the senders told the database away $(cat "$work"/[ab].err | grep -c 'database is away') times"
[[ -s $work/logrotate.err ]] && fail "logrotate complained: $(head -n 3 "$work/logrotate.err")"

# ---- Away for two rotations ------------------------------------------------------

# delaycompress keeps the file of the last rotation as it is, so a sender
# away for one rotation reads on in it. Away for two, the file it stopped
# in is compressed, which the sender does not read, and the file between
# is one it never knew: ship says that the lines after its offset cannot
# be shipped, and starts at the path's new file. Counted, not failed.
mkdir -p "$work/c"
awk -v path="$work/c/*.log" '!done && !/^[[:space:]]*#/ && /\{[[:space:]]*$/ { print path " {"; done = 1; next } { print }' \
  "$rotate_config" >"$work/c.logrotate"
chmod 644 "$work/c.logrotate"
clog=$work/c/app.log
ship_c() { "$tool" ship --host c --state "$work/c.state" --once "$clog" 2>>"$work/c.err"; }
"$tool" log --file "$clog" --module c info "n=1 shipped before the rotations"
ship_c || fail "host c: the first run exited $?"
"$tool" log --file "$clog" --module c info "n=2 written after the sender stopped"
rotate c
"$tool" log --file "$clog" --module c info "n=3 in the file between the rotations"
rotate c
"$tool" log --file "$clog" --module c info "n=4 in the file after both"
ship_c || fail "host c: the run after two rotations exited $?"
grep -q 'are not shipped' "$work/c.err" || fail "host c: the sender did not tell that lines cannot be shipped: $(cat "$work/c.err")"
c_missing=$(for n in 1 2 3 4; do
  (($(count "WHERE host = 'c' AND text LIKE 'n=$n %'") == 1)) || printf ' n=%d' "$n"
done)
echo "away for two rotations: not shipped:${c_missing:- none} (n=2 in the compressed $(ls "$work/c" | grep gz), n=3 in the file between)"
echo "  ship said: $(sed "s|$work/||g" "$work/c.err")"

echo "took $(elapsed) s"
finish "ship scenario" "nothing lost, nothing stored twice"
